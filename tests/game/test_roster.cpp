#include <gtest/gtest.h>

#include <cstring>

#include "battle/contest.h"
#include "kit/common/kit_common.h"
#include "roster/abilities.h"
#include "roster/roster.h"

namespace {

struct Row {
    const char* name;
    int max_hp;
    int crit;
    const char* ability;
};

const Row expected[character_count] = {
    {"ヨルネ", 30, 10, "能力暴走"},
    {"タルカ", 30, 10, "ラック"},
    {"ソウビ", 30, 8, "絶対先制"},
    {"シグ", 50, 10, "ドレイン"},
    {"ガルネア", 30, 10, "運命転換"},
};

}  // namespace

TEST(Roster, RowsInIdOrder) {
    for (int id = 0; id < character_count; ++id) {
        SCOPED_TRACE(id);
        const CharacterProfile& c = roster[id];
        EXPECT_EQ(kit::cp932_to_utf8(c.name), expected[id].name);
        EXPECT_EQ(kit::cp932_to_utf8(battle_name[id]), expected[id].name);
        EXPECT_EQ(c.max_hp, expected[id].max_hp);
        EXPECT_EQ(c.crit_threshold, expected[id].crit);
        EXPECT_EQ(kit::cp932_to_utf8(c.ability_name), expected[id].ability);
        // Both picture files follow the name, in the one data folder.
        EXPECT_EQ(kit::cp932_to_utf8(c.sprite_sheet_file), std::string("../dat/img/char/") + expected[id].name + ".png");
        EXPECT_EQ(kit::cp932_to_utf8(c.cutin_file),
                  std::string("../dat/img/char/カットイン") + expected[id].name + ".png");
    }
}

TEST(Roster, NamesAreShiftJisWellInsideTheirFields) {
    // Two bytes a character: the longest name, ガルネア, is 8 bytes.
    EXPECT_EQ(std::strlen(roster[4].name), 8u);
    for (int id = 0; id < character_count; ++id) {
        EXPECT_LT(std::strlen(roster[id].name), static_cast<size_t>(name_field));
        EXPECT_LT(std::strlen(roster[id].ability_name), static_cast<size_t>(name_field));
        EXPECT_STREQ(roster[id].name, battle_name[id]);
        // The two copies are separate storage, as the game keeps them.
        EXPECT_NE(static_cast<const void*>(roster[id].name), static_cast<const void*>(battle_name[id]));
    }
}

// Each row's ability is announced with the character's own name, and the
// five kinds fall one to a character in roster order: a row moved in one
// table and not the other shows here.
TEST(Roster, EachAbilityRowBelongsToItsCharacter) {
    const AbilityKind kinds[character_count] = {ability_plus_two, ability_reroll, ability_first_move, ability_drain,
                                                ability_turn_dice};
    for (int id = 0; id < character_count; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(abilities[id].kind, kinds[id]);
        const std::string announce = kit::cp932_to_utf8(abilities[id].announce);
        EXPECT_EQ(announce.rfind(expected[id].name, 0), 0u) << announce;
        EXPECT_NE(announce.find("が発動！！"), std::string::npos) << announce;
    }
}

// Where each character's ability acts, as the roster tells it: the +2, the
// re-roll and the turned dice after the roll of the initiative and the hit
// check, the first move instead of the initiative's roll, the drain by itself
// when its side attacks and hits. The checks' own tests hold them to the
// catalogue; this holds the catalogue to the roster.
TEST(Roster, EachAbilityFiresInTheChecksTheRosterNames) {
    const AbilityMoment acts[character_count][check_count] = {
        {fires_after_roll, fires_after_roll, fires_never},
        {fires_after_roll, fires_after_roll, fires_never},
        {fires_instead_of_roll, fires_never, fires_never},
        {fires_never, fires_never, fires_on_hit},
        {fires_after_roll, fires_after_roll, fires_never},
    };
    for (int id = 0; id < character_count; ++id)
        for (int check = 0; check < check_count; ++check) {
            SCOPED_TRACE(::testing::Message() << "character " << id << " check " << check);
            EXPECT_EQ(ability_rule(id).fires[check], acts[id][check]);
        }
}
