// Where a backend's reads of keys, pad and dice meet the sources behind them
// (kit/sources.h): the one installed, else the backend's own.
#pragma once

#include "../sources.h"

namespace kit {

class Seam {
public:
    Seam(InputSource& own_input, DiceSource& own_dice) : own_input_(&own_input), own_dice_(&own_dice) {}
    Seam(const Seam&) = delete;
    Seam& operator=(const Seam&) = delete;

    // Null puts the backend's own source back; each returns the one
    // installed before.
    InputSource* install(InputSource* source);
    DiceSource* install(DiceSource* source);
    InputSource& input_source() const { return installed_input_ ? *installed_input_ : *own_input_; }
    DiceSource& dice_source() const { return installed_dice_ ? *installed_dice_ : *own_dice_; }

    // Pass `frame`'s keys and pad: asked of the source once, however often
    // and in whatever order the game reads them within the pass.
    const FrameInput& input(int frame);
    // A roll of the source in use, held to 0..n.
    int roll(int n);
    // How many rolls were asked for since the kit started.
    uint32_t draws() const { return draws_; }

private:
    InputSource* own_input_;
    DiceSource* own_dice_;
    InputSource* installed_input_ = nullptr;
    DiceSource* installed_dice_ = nullptr;
    uint32_t draws_ = 0;
    bool read_ = false;
    int read_frame_ = 0;
    FrameInput input_;
};

}  // namespace kit
