/*
 * Gathers a game's keys, pad, dice and frame digests into one script, and plays such a script back
 * to see whether the game goes the same way again. frame_read() and drew() add to the script as
 * the game runs, finish() settles its last frame, and write() saves it. play_record() runs the
 * game with a Playback as its source of keys and dice; that makes a second record by the same
 * calls, and the syncs of the two are compared.
 */
#include "record.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "../kit/common/log.h"
#include "../kit/kit.h"
#include "../kit/online.h"

namespace net {

namespace {

// Records past these are removed when a new one is made: a player who plays
// every evening should not find a folder growing without end.
const size_t records_kept = 10;
// record_path() builds names from these and keep_newest() looks for them, so files named otherwise
// are left alone.
const char* const record_prefix = "online-";
const char* const record_suffix = ".replay";

void keep_newest(const std::filesystem::path& folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> records;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The size test comes first so that the subtraction below cannot wrap round on a name
        // shorter than the suffix.
        if (name.rfind(record_prefix, 0) == 0 && name.size() > std::char_traits<char>::length(record_suffix) &&
            name.compare(name.size() - std::char_traits<char>::length(record_suffix), std::string::npos,
                         record_suffix) == 0)
            records.push_back(entry.path());
    }
    if (records.size() < records_kept) return;
    // The names begin with their time, so the oldest sort first.
    std::sort(records.begin(), records.end());
    // Leaves nine, so that the record about to be made is the tenth: of 12 found, i takes 0, 1 and
    // 2. A removal that fails is passed over.
    for (size_t i = 0; i + records_kept - 1 < records.size(); ++i) std::filesystem::remove(records[i], ec);
}

}  // namespace

SessionRecord::SessionRecord(uint32_t seed) {
    script_.has_seed = true;
    script_.seed = seed;
}

// Frames count only in order from 0: one repeated, skipped or past the script's limit is ignored.
void SessionRecord::frame_read(int t, const kit::FrameInput& input) {
    if (finished_ || t != frames_read_ || t >= Script::most_frames) return;
    // Frame t - 1 is known to be over only when frame t is read, so syncs run one behind keys:
    // five frames read give five key lists and four syncs.
    if (t > 0) script_.syncs.push_back(Script::Sync{kit_previous_frame_digest(), kit_dice_draws(), true});
    std::vector<int> down;
    for (int k = 0; k < kit_key_count; ++k)
        if (input.keys[k]) down.push_back(k);
    script_.keys.push_back(std::move(down));
    script_.pads.push_back(input.pad);
    script_.frames = ++frames_read_;
}

// Brings keys and syncs to the same count. After five reads and four syncs, a whole last pass adds
// the fifth sync, while a cut one gives up its fifth keys and pad.
void SessionRecord::finish(bool window_closed) {
    if (finished_ || frames_read_ == 0) return;
    finished_ = true;
    if (window_closed) {
        script_.keys.pop_back();
        script_.pads.pop_back();
        script_.frames = --frames_read_;
        return;
    }
    script_.quits = true;
    script_.syncs.push_back(Script::Sync{kit_frame_digest(), kit_dice_draws(), true});
}

bool SessionRecord::write(const std::string& path, const std::string& about) const {
    if (script_.frames < 1) return false;  // nothing played
    // Written aside and renamed, so a record is whole or absent, never cut.
    const std::string partial = path + ".part";
    if (!write_script(partial, script_, about)) {
        std::remove(partial.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) std::remove(partial.c_str());
    return !ec;
}

std::string record_path(const std::string& chosen, const char* side) {
    if (!chosen.empty()) return chosen;
    const std::string folder = kit_user_folder();
    if (folder.empty()) return "";
    // Only a name made here sweeps the folder; a chosen path returns before this.
    keep_newest(folder);
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The two platforms' calls take these arguments in opposite order.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // Fixed widths from the year down to the second make the order of names the order of time,
    // which keep_newest() sorts by.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return (std::filesystem::path(folder) / (std::string(record_prefix) + stamp + "-" + side + record_suffix)).string();
}

namespace {

// The record's keys and dice through the seam, and a record made anew as it
// plays, the same way the session made the first.
class Playback : public kit::InputSource, public kit::DiceSource {
public:
    // The script is held by reference, so it must outlive the playback.
    explicit Playback(const Script& s) : script_(s), keys_(s), made_(s.seed) {}
    // The kit's pass number is ignored: frames are counted here from 0, while the script's keys
    // are asked for from 1.
    kit::FrameInput read(int) override {
        const kit::FrameInput in = keys_.read(t_ + 1);
        made_.frame_read(t_++, in);
        return in;
    }
    // The new record gets the die as the script holds it, the game gets it kept within 0 to n: a 9
    // for n = 5 is rolled as 5. Once the dice run out, each roll is 0.
    int roll(int n) override {
        const int v = next_die_ < script_.dice.size() ? script_.dice[next_die_++] : 0;
        made_.drew(v);
        return std::min(std::max(v, 0), n);
    }
    int frames() const { return t_; }
    SessionRecord& made() { return made_; }

private:
    const Script& script_;
    ScriptKeys keys_;
    SessionRecord made_;
    int t_ = 0;
    size_t next_die_ = 0;
};

}  // namespace

int play_record(const std::string& path, const kit::GameSteps& game) {
    Script record;
    std::string error;
    if (!read_script(path, &record, &error)) {
        std::fprintf(stderr, "harmoa: %s: %s\n", path.c_str(), error.c_str());
        return 2;
    }
    if (game.start() != 0) return 2;
    Playback playback(record);
    kit_set_input_source(&playback);
    kit_set_dice_source(&playback);
    while (playback.frames() < record.frames && game.pass()) {
    }
    // finish() may read the kit's digest and dice count for the last frame, so it comes before the
    // game ends.
    playback.made().finish(kit_window_closed());
    kit_set_input_source(nullptr);
    kit_set_dice_source(nullptr);
    game.end();
    const std::vector<Script::Sync>& want = record.syncs;
    const std::vector<Script::Sync>& got = playback.made().script().syncs;
    int compared = 0;
    for (size_t f = 0; f < want.size() && f < got.size(); ++f) {
        if (!want[f].known) continue;
        if (want[f].digest != got[f].digest || want[f].draws != got[f].draws) {
            std::printf("replay: frame %zu differs from the record (%016llx with %u dice, the record %016llx with %u)\n",
                        f + 1, static_cast<unsigned long long>(got[f].digest), got[f].draws,
                        static_cast<unsigned long long>(want[f].digest), want[f].draws);
            std::fflush(stdout);
            return 1;
        }
        ++compared;
    }
    std::printf("replay: %d frames played, %d digests equal to the record%s\n", playback.frames(), compared,
                got.size() < want.size() ? " (the game ended before the record did)" : "");
    std::fflush(stdout);
    // Fewer syncs than the record has is a failure even when all those compared were equal.
    return got.size() < want.size() ? 1 : 0;
}

}  // namespace net
