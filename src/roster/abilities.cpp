#include "abilities.h"

#include "../assets/assets.h"

// The announcement of ability_reroll says "ビギナーズラック" where the select
// screen's ability name is "ラック".
const Ability abilities[character_count] = {
    {ability_plus_two, "ヨルネの能力暴走が発動！！", "ヨルネの判定に+2！！", &AssetCatalog::se_explosion},
    {ability_reroll, "タルカのビギナーズラックが発動！！", "タルカはダイスを振りなおせる！！", nullptr},
    {ability_first_move, "ソウビの絶対先制が発動！！", "ソウビは先手を取った！！", &AssetCatalog::se_clang},
    {ability_drain, "シグのドレインが発動！！", nullptr, &AssetCatalog::se_hit},
    {ability_turn_dice, "ガルネアの運命転換が発動！！", "ダイスの運命が変化！！", &AssetCatalog::se_flip},
};
