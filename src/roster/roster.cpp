/*
 * Defines two constant tables indexed by CharacterId, the profiles and a separate copy of the
 * names for battle, so a character must keep the same row in both.
 */
#include "roster.h"

const CharacterProfile roster[character_count] = {
    {"ヨルネ", 30, 10, "能力暴走", "../dat/img/char/ヨルネ.png", "../dat/img/char/カットインヨルネ.png"},
    {"タルカ", 30, 10, "ラック", "../dat/img/char/タルカ.png", "../dat/img/char/カットインタルカ.png"},
    {"ソウビ", 30, 8, "絶対先制", "../dat/img/char/ソウビ.png", "../dat/img/char/カットインソウビ.png"},
    {"シグ", 50, 10, "ドレイン", "../dat/img/char/シグ.png", "../dat/img/char/カットインシグ.png"},
    {"ガルネア", 30, 10, "運命転換", "../dat/img/char/ガルネア.png", "../dat/img/char/カットインガルネア.png"},
};

const char battle_name[character_count][name_field] = {"ヨルネ", "タルカ", "ソウビ", "シグ", "ガルネア"};
