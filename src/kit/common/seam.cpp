/*
 * Routes input reads and dice rolls to the installed source or else the backend's own, caching one
 * pass's input by its frame number.
 */
#include "seam.h"

#include "kit_common.h"

namespace kit {

InputSource* Seam::install(InputSource* source) {
    InputSource* before = installed_input_;
    installed_input_ = source;
    read_ = false;  // the new source gives this pass's keys too
    return before;
}

DiceSource* Seam::install(DiceSource* source) {
    DiceSource* before = installed_dice_;
    installed_dice_ = source;
    return before;
}

const FrameInput& Seam::input(int frame) {
    if (!read_ || read_frame_ != frame) {
        input_ = input_source().read(frame);
        read_ = true;
        read_frame_ = frame;
    }
    return input_;
}

int Seam::roll(int n) {
    // Counted whichever source answers, so swapping sources does not restart the count.
    ++draws_;
    return hold_roll(dice_source().roll(n), n);
}

}  // namespace kit
