/*
 * Checks how SDL input is turned into two forms: a 256-entry key table indexed by DIK code, and a
 * 32-bit pad mask. The keyboard tests pass hand-built arrays straight to the conversion functions.
 * The pad tests attach a virtual device, push input into it and read the mask back through an open
 * handle; the controller fixture extends the joystick one and reaches the same device through
 * SDL's mapping. A device test must attach or open first and then return if ready() is false,
 * because the handles may still be null.
 */
#include "keymap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// Bit values written out rather than taken from keymap.h, so a slip in the
// header's helpers cannot hide the same slip in the code under test.
constexpr uint32_t kDown = 1u << 0;
// Directions fill the low four bits as down, left, right, up, and buttons start at bit 4. Up held
// with button index 1 is therefore 0x08 | 0x20 = 0x28.
constexpr uint32_t kLeft = 1u << 1;
constexpr uint32_t kRight = 1u << 2;
constexpr uint32_t kUp = 1u << 3;

// Pairs a scancode with the exact DIK code expected for it. An extended key carries its base code
// with bit 7 set: left control is 0x1D, right control is 0x1D | 0x80 = 0x9D.
struct KeyCase {
    SDL_Scancode sc;
    int dik;
};

// The first nine are the keys the game reads; the rest sample every region
// of the board so a shifted row or a dropped E0 bit shows up.
const KeyCase kSpotChecks[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_DOWN, 0xD0},

    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},

    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F15, 0x66},

    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},

    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},

    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_COMMA, 0xB3},

    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_LANG1, 0x72},
    {SDL_SCANCODE_LANG2, 0x71},

    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
};

// EXPECT lets the loop carry on after a mismatch, so one run names every wrong entry.
TEST(DikFromScancode, SpotChecks) {
    for (const KeyCase& c : kSpotChecks)
        EXPECT_EQ(dik_from_scancode(c.sc), c.dik) << SDL_GetScancodeName(c.sc);
}

// Asks only that each listed key has some code from 1 to 255. Exact values are left to the spot
// checks and uniqueness to the next test.
TEST(DikFromScancode, EveryKeyOfFullSizeUsAndJapaneseBoardsHasACode) {
    std::vector<SDL_Scancode> keys;
    // HID usages A through keypad '.' are, in order, the whole 104-key board
    // apart from its modifiers.
    for (int i = SDL_SCANCODE_A; i <= SDL_SCANCODE_KP_PERIOD; ++i)
        keys.push_back(static_cast<SDL_Scancode>(i));
    // The modifiers form their own run of HID usages well above the main block, so the first loop
    // does not reach them.
    for (int i = SDL_SCANCODE_LCTRL; i <= SDL_SCANCODE_RGUI; ++i)
        keys.push_back(static_cast<SDL_Scancode>(i));
    // These keys lie between keypad '.' and left control, outside both ranges above.
    for (SDL_Scancode sc : {SDL_SCANCODE_APPLICATION, SDL_SCANCODE_NONUSBACKSLASH,
                            SDL_SCANCODE_INTERNATIONAL1, SDL_SCANCODE_INTERNATIONAL2,
                            SDL_SCANCODE_INTERNATIONAL3, SDL_SCANCODE_INTERNATIONAL4,
                            SDL_SCANCODE_INTERNATIONAL5, SDL_SCANCODE_F13,
                            SDL_SCANCODE_F14, SDL_SCANCODE_F15})
        keys.push_back(sc);

    for (SDL_Scancode sc : keys) {
        const int dik = dik_from_scancode(sc);
        EXPECT_GT(dik, 0) << SDL_GetScancodeName(sc);
        EXPECT_LE(dik, 255) << SDL_GetScancodeName(sc);
    }
}

// Walks the scancodes upwards and remembers the first one to claim each code. The remembered owner
// is therefore the lower number, and a pair in same_key must be written lower scancode first or it
// will not match.
TEST(DikFromScancode, DistinctKeysNeverShareACode) {
    // Pairs that are one physical key under two names, so sharing is right.
    const std::set<std::pair<int, int>> same_key = {
        {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH},
        {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE},
    };
    std::map<int, int> first_owner;
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
        const int dik = dik_from_scancode(static_cast<SDL_Scancode>(i));
        ASSERT_GE(dik, 0);
        ASSERT_LE(dik, 255);
        // Zero stands for "no DIK code" and is shared by many scancodes, so it is not a clash.
        if (dik == 0) continue;
        // emplace leaves an existing entry alone and returns an iterator to it, which is how the
        // earlier owner is found below.
        const auto inserted = first_owner.emplace(dik, i);
        if (inserted.second) continue;
        const int other = inserted.first->second;
        EXPECT_TRUE(same_key.count({other, i}) == 1)
            << "scancodes " << other << " and " << i << " both give 0x" << std::hex << dik;
    }
}

// SDL_NUM_SCANCODES is the first value past the end, so it catches a bound that is off by one. The
// negative values catch a check made only against the top.
TEST(DikFromScancode, OutOfRangeScancodesGiveZero) {
    for (int v : {-1, -2, INT_MIN, static_cast<int>(SDL_NUM_SCANCODES),
                  static_cast<int>(SDL_NUM_SCANCODES) + 1, 4096, INT_MAX})
        EXPECT_EQ(dik_from_scancode(static_cast<SDL_Scancode>(v)), 0) << v;
    EXPECT_EQ(dik_from_scancode(SDL_SCANCODE_UNKNOWN), 0);
}

// Counts any nonzero entry as a held key. It reads exactly 256 chars, so the caller's buffer must
// be at least that long.
int count_down(const char* out) {
    int n = 0;
    for (int i = 0; i < 256; ++i) n += out[i] != 0;
    return n;
}

TEST(KeyboardToDik, FullStateReportsExactlyTheKeysDown) {
    std::vector<Uint8> state(SDL_NUM_SCANCODES, 0);
    state[SDL_SCANCODE_Z] = 1;
    state[SDL_SCANCODE_UP] = 1;
    char out[256];
    std::memset(out, 0x7F, sizeof out);  // stale data must be cleared

    keyboard_to_dik(state.data(), static_cast<int>(state.size()), out);

    EXPECT_EQ(out[0x2C], 1);
    EXPECT_EQ(out[0xC8], 1);
    // The total covers what the two lookups cannot: a leftover 0x7F or a wrongly set key would
    // raise it above 2.
    EXPECT_EQ(count_down(out), 2);
}

TEST(KeyboardToDik, ReadsNoFurtherThanNumkeys) {
    // Everything past numkeys reads as held: any of it leaking through would
    // show up as an extra key.
    std::vector<Uint8> state(SDL_NUM_SCANCODES, 1);
    // numkeys is a count, so the + 1 keeps C inside: C is scancode 6, the count is 7, and indices
    // 0 to 6 may be read. Entries 0 to 3 are held too but name no key, so they must add nothing.
    const int numkeys = SDL_SCANCODE_C + 1;  // A, B, C are the only keys inside
    char out[256];

    keyboard_to_dik(state.data(), numkeys, out);

    // The codes of A, B and C. They are not consecutive because DIK codes follow key positions,
    // not the alphabet.
    EXPECT_EQ(out[0x1E], 1);
    EXPECT_EQ(out[0x30], 1);
    EXPECT_EQ(out[0x2E], 1);
    EXPECT_EQ(count_down(out), 3);
}

// With no usable input the table must still be cleared, not left as it was. That is why each
// buffer starts filled with ones.
TEST(KeyboardToDik, DegenerateInputsLeaveEveryKeyUp) {
    std::vector<Uint8> held(SDL_NUM_SCANCODES, 1);
    struct Case {
        const Uint8* state;
        int numkeys;
    };
    // The null case keeps a full-size count, so only a check of the pointer itself can stop the
    // read.
    for (const Case& c : {Case{held.data(), 0}, Case{held.data(), -5},
                          Case{held.data(), INT_MIN}, Case{nullptr, SDL_NUM_SCANCODES}}) {
        char out[256];
        std::memset(out, 1, sizeof out);
        keyboard_to_dik(c.state, c.numkeys, out);
        EXPECT_EQ(count_down(out), 0) << "numkeys " << c.numkeys;
    }
}

TEST(KeyboardToDik, NeverWritesPastTheEnd) {
    // Everything held, and a count larger than SDL could ever report.
    std::vector<Uint8> held(SDL_NUM_SCANCODES * 2, 1);
    // The 16 bytes after the table are guards; a write at index 256 or just beyond would change
    // their 0x5A.
    char buf[256 + 16];
    std::memset(buf, 0x5A, sizeof buf);

    // The vector really holds this many entries, so reading up to the count stays in bounds and
    // the test is about writes alone.
    keyboard_to_dik(held.data(), static_cast<int>(held.size()), buf);

    for (size_t i = 256; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0x5A) << i;
    EXPECT_GT(count_down(buf), 100);
}

TEST(PadBits, NullDevicesGiveZero) {
    EXPECT_EQ(pad_bits_from_controller(nullptr), 0u);
    EXPECT_EQ(pad_bits_from_joystick(nullptr), 0u);
}

// A virtual device attached for one test and removed after it.
class VirtualPad : public ::testing::Test {
protected:
    // Stores the result instead of asserting it, so a machine without joystick support skips these
    // tests. The derived fixture inherits both suite hooks, so its suite starts and quits the
    // subsystem again.
    static void SetUpTestSuite() {
        sdl_ok_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    }
    static void TearDownTestSuite() {
        if (sdl_ok_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    // Each result goes into its member as soon as it is obtained, so TearDown can release whatever
    // a half-finished attach left behind. Callers must check ready() afterwards.
    void attach(SDL_JoystickType type, int axes, int buttons, int hats) {
        if (!sdl_ok_) GTEST_SKIP() << "SDL joystick subsystem unavailable: " << SDL_GetError();
        index_ = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        ASSERT_GE(index_, 0) << SDL_GetError();
        js_ = SDL_JoystickOpen(index_);
        ASSERT_NE(js_, nullptr) << SDL_GetError();
    }

    // GTEST_SKIP and ASSERT inside a helper end only the helper.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    // Runs after skips and failures as well, hence a test on each member. The handles are closed
    // before the device is detached. SDL counts the controller's use of the joystick separately,
    // so both closes are needed.
    void TearDown() override {
        if (gc_) SDL_GameControllerClose(gc_);
        if (js_) SDL_JoystickClose(js_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    }

    // Virtual input lands in the device state only when SDL polls it.
    void set_button(int i, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(js_, i, down ? SDL_PRESSED : SDL_RELEASED), 0);
        SDL_JoystickUpdate();
    }
    void set_axis(int i, Sint16 v) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(js_, i, v), 0);
        SDL_JoystickUpdate();
    }
    void set_hat(int i, Uint8 v) {
        ASSERT_EQ(SDL_JoystickSetVirtualHat(js_, i, v), 0);
        SDL_JoystickUpdate();
    }

    // Static because the suite hooks are static; both fixtures use this one variable.
    static bool sdl_ok_;
    // -1 means nothing is attached, since 0 is a valid device index.
    int index_ = -1;
    SDL_Joystick* js_ = nullptr;
    // Filled only by the controller fixture, but kept here so that one TearDown can release
    // everything in order.
    SDL_GameController* gc_ = nullptr;
};

bool VirtualPad::sdl_ok_ = false;

// Button index i lands on bit 4 + i while i is below 24: index 9 gives bit 13 and index 23 gives
// bit 27. Higher indices give nothing, which leaves the top four bits clear.
TEST_F(VirtualPad, JoystickButtonsFillBitsFourOnAndStopAtTwentyFour) {
    attach(SDL_JOYSTICK_TYPE_ARCADE_STICK, 0, 32, 0);
    if (!ready()) return;
    // The cases compare the whole mask, so a stray bit at rest would spoil all of them; stop here
    // if there is one.
    ASSERT_EQ(pad_bits_from_joystick(js_), 0u);

    const struct {
        int index;
        uint32_t bits;
    } cases[] = {
        {0, 1u << 4}, {1, 1u << 5}, {9, 1u << 13}, {23, 1u << 27},
        {24, 0}, {27, 0}, {31, 0},
    };
    for (const auto& c : cases) {
        set_button(c.index, true);
        EXPECT_EQ(pad_bits_from_joystick(js_), c.bits) << "button index " << c.index;
        set_button(c.index, false);
    }

    for (int i = 0; i < 32; ++i) set_button(i, true);
    // Twenty-four bits set from bit 4 up: 0xFFFFFF << 4 = 0x0FFFFFF0.
    EXPECT_EQ(pad_bits_from_joystick(js_), 0x0FFFFFF0u);
}

// SDL orders its hat bits up, right, down, left, so the value cannot be copied into the mask as it
// is. Right with up is hat value 3 but must come out as 0x04 | 0x08 = 0x0C.
TEST_F(VirtualPad, JoystickHatGivesDirections) {
    attach(SDL_JOYSTICK_TYPE_ARCADE_STICK, 0, 4, 1);
    if (!ready()) return;

    const struct {
        Uint8 hat;
        uint32_t bits;
    } cases[] = {
        {SDL_HAT_CENTERED, 0}, {SDL_HAT_DOWN, kDown}, {SDL_HAT_LEFT, kLeft},
        {SDL_HAT_RIGHT, kRight}, {SDL_HAT_UP, kUp},
        {SDL_HAT_RIGHTUP, kRight | kUp}, {SDL_HAT_LEFTDOWN, kLeft | kDown},
    };
    for (const auto& c : cases) {
        set_hat(0, c.hat);
        EXPECT_EQ(pad_bits_from_joystick(js_), c.bits) << "hat " << int(c.hat);
    }
}

// Axis 0 is horizontal and axis 1 vertical, with positive y meaning down. The cases bracket the
// threshold on both sides: 16000 must give nothing and 20000 must give a direction.
TEST_F(VirtualPad, JoystickAxesGiveDirectionsPastHalfTravel) {
    attach(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 4, 0);
    if (!ready()) return;

    const struct {
        Sint16 x, y;
        uint32_t bits;
    } cases[] = {
        {0, 0, 0},
        {-32768, 0, kLeft}, {32767, 0, kRight}, {0, -32768, kUp}, {0, 32767, kDown},
        {-20000, 20000, kLeft | kDown}, {24000, -24000, kRight | kUp},
        // Inside the dead zone: a worn stick must not drift the cursor.
        {-12000, 12000, 0}, {16000, -16000, 0},
    };
    for (const auto& c : cases) {
        // Both axes are written for every case, so nothing carries over and no return to centre is
        // needed.
        set_axis(0, c.x);
        set_axis(1, c.y);
        EXPECT_EQ(pad_bits_from_joystick(js_), c.bits) << c.x << "," << c.y;
    }
}

// The sources are merged with OR, none replacing another: 0x08 from the hat, 0x02 from the stick
// and 0x20 from button 1 make 0x2A.
TEST_F(VirtualPad, JoystickHatAndStickCombine) {
    attach(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 2, 1);
    if (!ready()) return;
    set_hat(0, SDL_HAT_UP);
    set_axis(0, -32768);
    set_button(1, true);
    EXPECT_EQ(pad_bits_from_joystick(js_), kUp | kLeft | (1u << 5));
}

// Input goes in through js_ and is read back through gc_; both are handles on the same virtual
// device.
class VirtualController : public VirtualPad {
protected:
    // Asks for as many axes and buttons as SDL's controller enums define, and no hat, so the d-pad
    // can be driven as ordinary buttons.
    void open_controller() {
        attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
               SDL_CONTROLLER_BUTTON_MAX, 0);
        // attach may have skipped or failed, leaving index_ at -1, so it must not be used before
        // this check.
        if (!ready()) return;
        if (!SDL_IsGameController(index_)) GTEST_SKIP() << "no mapping for virtual controller";
        gc_ = SDL_GameControllerOpen(index_);
        ASSERT_NE(gc_, nullptr) << SDL_GetError();
    }

    // Drives a controller input through whichever joystick input SDL bound
    // it to, so the test holds whatever mapping SDL generated.
    void press(SDL_GameControllerButton b, bool down) {
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(gc_, b);
        // The bind value is a union, so value.button means something only when the control is
        // bound to a button.
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_BUTTON)
            << SDL_GameControllerGetStringForButton(b);
        set_button(bind.value.button, down);
    }
    // Sets the raw joystick axis, not the controller value. The two differ for triggers, whose raw
    // travel starts at -32768.
    void move(SDL_GameControllerAxis a, Sint16 v) {
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(gc_, a);
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_AXIS)
            << SDL_GameControllerGetStringForAxis(a);
        set_axis(bind.value.axis, v);
    }
};

// Comparing the whole mask shows that each button sets its own bit and no other. The d-pad shares
// the four direction bits instead of taking button bits.
TEST_F(VirtualController, ButtonsLandOnTheirBits) {
    open_controller();
    if (!ready()) return;
    ASSERT_EQ(pad_bits_from_controller(gc_), 0u);

    const struct {
        SDL_GameControllerButton button;
        uint32_t bits;
    } cases[] = {
        // TOUCHPAD (bit 20) is left out: SDL's mapping for virtual pads
        // never binds it, and that mapping overrides any we add.
        {SDL_CONTROLLER_BUTTON_A, 1u << 4},
        {SDL_CONTROLLER_BUTTON_B, 1u << 5},
        {SDL_CONTROLLER_BUTTON_X, 1u << 6},
        {SDL_CONTROLLER_BUTTON_Y, 1u << 7},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1u << 8},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1u << 9},
        {SDL_CONTROLLER_BUTTON_BACK, 1u << 10},
        {SDL_CONTROLLER_BUTTON_START, 1u << 11},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 1u << 12},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1u << 13},
        {SDL_CONTROLLER_BUTTON_GUIDE, 1u << 14},
        {SDL_CONTROLLER_BUTTON_MISC1, 1u << 15},
        {SDL_CONTROLLER_BUTTON_PADDLE1, 1u << 16},
        {SDL_CONTROLLER_BUTTON_PADDLE2, 1u << 17},
        {SDL_CONTROLLER_BUTTON_PADDLE3, 1u << 18},
        {SDL_CONTROLLER_BUTTON_PADDLE4, 1u << 19},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kRight},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kUp},
    };
    for (const auto& c : cases) {
        press(c.button, true);
        EXPECT_EQ(pad_bits_from_controller(gc_), c.bits)
            << SDL_GameControllerGetStringForButton(c.button);
        press(c.button, false);
    }
}

// The stick signs match the plain joystick's, and the left and right triggers act as buttons on
// bits 21 and 22.
TEST_F(VirtualController, LeftStickAndTriggersPastHalfTravel) {
    open_controller();
    if (!ready()) return;

    const struct {
        SDL_GameControllerAxis axis;
        Sint16 value;
        uint32_t bits;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, kLeft},
        {SDL_CONTROLLER_AXIS_LEFTX, 20000, kRight},
        {SDL_CONTROLLER_AXIS_LEFTX, -12000, 0},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, kUp},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, kDown},
        {SDL_CONTROLLER_AXIS_LEFTY, 12000, 0},
        // The right stick is not a direction source.
        {SDL_CONTROLLER_AXIS_RIGHTX, -32768, 0},
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 1u << 21},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -16384, 0},  // a quarter pulled
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 1u << 22},
    };
    for (const auto& c : cases) {
        // A trigger's raw axis spans the full range, so 0 would be half pulled and rest is -32768.
        // By the same scale -16384 is (32768 - 16384) / 65536, a quarter.
        const Sint16 rest = (c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                             c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                                ? -32768
                                : 0;
        move(c.axis, c.value);
        EXPECT_EQ(pad_bits_from_controller(gc_), c.bits)
            << SDL_GameControllerGetStringForAxis(c.axis) << " " << c.value;
        move(c.axis, rest);
        // Shows that the bit clears on release, and that the next case starts from an empty mask.
        EXPECT_EQ(pad_bits_from_controller(gc_), 0u)
            << SDL_GameControllerGetStringForAxis(c.axis) << " back at rest";
    }
}

// D-pad and stick feed the same direction bits and must add up: 0x08 | 0x04 | 0x10 = 0x1C.
TEST_F(VirtualController, DpadAndStickCombine) {
    open_controller();
    if (!ready()) return;
    press(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    move(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(pad_bits_from_controller(gc_), kUp | kRight | (1u << 4));
}

}  // namespace
