// The field rules against the ranges the dialogs and their labels give: each limit on both
// sides, the whole-number fields' refusal of fractions, and the kept text lengths.
#include <gtest/gtest.h>

#include "engine/parameter_fields.h"

namespace zephos {
namespace {

TEST(ParameterFields, EachLimitOnBothSides) {
    struct Case {
        const FieldRule& rule;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {ionZRule, "1", true},           {ionZRule, "0.99", false},
        {ionZRule, "92", true},          {ionZRule, "92.01", false},
        {ionMassRule, "0.999", false},   {ionMassRule, "1", true},
        {ionMassRule, "260", true},      {ionMassRule, "260.1", false},
        {beamVoltageRule, "1", true},    {beamVoltageRule, "0.9", false},
        {beamVoltageRule, "100", true},  {beamVoltageRule, "100.1", false},
        {beamVoltageRule, "", false},
        {ionCountRule, "1", true},       {ionCountRule, "0", false},
        {ionCountRule, "10000", true},   {ionCountRule, "10001", false},
        {ionCountRule, "100.0", true},   {ionCountRule, "50.5", false},
        {ionCountRule, "1e3", false},    {ionCountRule, "-5", false},
        {targetZRule, "1", true},        {targetZRule, "0", false},
        {targetZRule, "92", true},       {targetZRule, "93", false},
        {targetZRule, "14.5", true},
        {targetMassRule, "1", true},     {targetMassRule, "0.9", false},
        {targetMassRule, "260", true},   {targetMassRule, "260.01", false},
        {densityRule, "0", false},       {densityRule, "0.001", true},
        {densityRule, "22.99", true},    {densityRule, "23", false},
        {densityRule, ".", false},
        {tiltRule, "0", true},           {tiltRule, "-0.1", false},
        {tiltRule, "89.9", true},        {tiltRule, "90", false},
        {zoomRule, "50", true},          {zoomRule, "49.9", false},
        {zoomRule, "200", true},         {zoomRule, "201", false},
        {seedRule, "0", true},           {seedRule, "-1", false},
        {seedRule, "32000", true},       {seedRule, "32001", false},
        {seedRule, "7.5", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(acceptsText(c.rule, c.text), c.accepted) << c.rule.name << " '" << c.text << "'";
    }
}

TEST(ParameterFields, LowerLimitOfTheTyping) {
    // The Parameters dialog lets the density pass at 0 while it is typed, and the zoom
    // dialog lets anything from 0 pass; the upper limits stay.
    const FieldRule densityWhileTyping = densityRule.withMin(densityRule.min, true);
    EXPECT_TRUE(densityWhileTyping.accepts(0));
    EXPECT_FALSE(densityWhileTyping.accepts(-0.001));
    EXPECT_FALSE(densityWhileTyping.accepts(23));
    const FieldRule zoomWhileTyping = zoomRule.withMin(0, true);
    EXPECT_TRUE(zoomWhileTyping.accepts(15));
    EXPECT_FALSE(zoomWhileTyping.accepts(200.5));
}

TEST(ParameterFields, ReadingAndTextLength) {
    EXPECT_EQ(readFieldNumber(ionCountRule, "100.9"), 100);
    EXPECT_DOUBLE_EQ(readFieldNumber(densityRule, " 2.34x"), 2.34);
    for (const FieldRule* rule : {&beamVoltageRule, &ionCountRule, &targetZRule, &targetMassRule,
                                  &densityRule, &tiltRule}) {
        EXPECT_EQ(rule->textLength, 9) << rule->name;
    }
    EXPECT_EQ(zoomRule.textLength, 15);
    EXPECT_EQ(ionZRule.textLength, 0);
}

}  // namespace
}  // namespace zephos
