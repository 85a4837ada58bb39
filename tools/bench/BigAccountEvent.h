/*
 * Builds the JSON of one event in a large synthetic account, with its shape chosen by the index.
 * The remainder of i by 10 picks solar or lunar dates and the repeat type. Every event carries the
 * same 20 reminder rules and one custom data entry.
 */
#pragma once

#include "Json.h"

#include <cstdio>
#include <string>

// One of the account's events: birthdays and anniversaries (solar and lunar),
// monthly, weekly and daily chores, and one-off dates past and to come, each
// with 20 rules over every channel.
inline Json bigAccountEvent(int i)
{
    // Starts with every date field null and a yearly repeat; the branches below fill in one
    // calendar and may change the repeat.
    Json e{{"title", "事件 " + std::to_string(i)}, {"category", 1 + i % 6}, {"description", "大账户的第 " + std::to_string(i) + " 个事件"},
           {"solarYear", nullptr}, {"solarMonth", nullptr}, {"solarDay", nullptr}, {"lunarYear", nullptr}, {"lunarMonth", nullptr},
           {"lunarDay", nullptr}, {"repeatType", "YEARLY"}, {"repeatInterval", 0}, {"status", "ACTIVE"}};
    // Kinds 4 and 5 are lunar, kinds 0–3 are solar years 1950–2019, and kinds 6–9 are solar in
    // 2026 or 2027. For i = 17, kind 7 gives a weekly event on 2027-06-18.
    const int kind = i % 10;
    if (kind == 4 || kind == 5) {
        e["lunarYear"] = 1950 + i % 70;
        e["lunarMonth"] = 1 + i % 12;
        e["lunarDay"] = 1 + i % 30;
    } else {
        e["solarYear"] = kind < 4 ? 1950 + i % 70 : 2026 + i % 2;
        e["solarMonth"] = 1 + i % 12;
        // Capping the day at 28 keeps every solar date valid in every month.
        e["solarDay"] = 1 + i % 28;
    }
    if (kind == 6) {
        e["repeatType"] = "MONTHLY";
        // The monthly interval cycles through 0, 1 and 2.
        e["repeatInterval"] = i % 3;
    } else if (kind == 7) {
        e["repeatType"] = "WEEKLY";
    } else if (kind == 8) {
        e["repeatType"] = "DAILY";
    } else if (kind == 9) {
        e["repeatType"] = "NONE";
    }
    Json rules = Json::array();
    for (int r = 0; r < 20; ++r) {
        char at[6];
        // "HH:MM" needs five characters plus the terminator. Hours run 7–20 and minutes are
        // multiples of 7 modulo 60, so r = 9 gives 16:03.
        std::snprintf(at, sizeof at, "%02d:%02d", 7 + r % 14, (r * 7) % 60);
        // The four channels rotate with r % 4, so each rule sends on exactly one.
        rules.push_back(Json{{"reminderDays", r}, {"reminderTime", at}, {"reminderOrder", r + 1}, {"sendSms", r % 4 == 0 ? 1 : 0},
                             {"sendEmail", r % 4 == 1 ? 1 : 0}, {"sendVoice", r % 4 == 2 ? 1 : 0}, {"sendWechat", r % 4 == 3 ? 1 : 0}});
    }
    e["reminderConfigs"] = rules;
    e["customDataList"] = Json::array({Json{{"dataKey", "备注"}, {"dataValue", "礼物已备好"}, {"dataOrder", 0}, {"dataType", "text"}}});
    return e;
}
