// Parameter schemas and name constants of every step type.
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/steps/calc_step_flex.h"

namespace motion::sync {

namespace {
SingleParam param(const char* description, bool mandatory, ParamVariant def) {
  SingleParam p;
  p.m_description = description;
  p.m_mandatory = mandatory;
  p.m_value = std::move(def);
  return p;
}
}  // namespace

const char* const CalcStepFactor::STEP_ID = "Factor_";
const char* const CalcStepFactor::COUPLE_FACTOR = "Factor";
const char* const CalcStepFactor::COUPLE_FACTOR_DLIDX = "FactorDLIdx";
const AllCalcStepParam CalcStepFactor::PARAMETER_SCHEMA{
    {{"Factor", param("This is an couple factor.", true, 1.0)},
     {"FactorDLIdx", param("The couple factor is read from the DataLayerRT motion input with the configured index.",
                           true, std::int64_t{-1})}},
    {{{"Factor"}, {"FactorDLIdx"}}}};

const char* const CalcStepFineAdjust::STEP_ID = "FineAdjust_";
const char* const CalcStepFineAdjust::FINE_ADJUST = "FineAdjust";
const char* const CalcStepFineAdjust::FINE_ADJUST_DLIDX = "FineAdjustDLIdx";
const AllCalcStepParam CalcStepFineAdjust::PARAMETER_SCHEMA{
    {{"FineAdjust", param("Parameter for fine adjust value as a percentage, relative to 100%.", true, 0.0)},
     {"FineAdjustDLIdx",
      param("Parameter for RT DataLayer index to read fine adjust value from.", true, std::int64_t{-1})}},
    {{{"FineAdjust"}, {"FineAdjustDLIdx"}}}};

const char* const CalcStepGearIn::STEP_ID = "GearIn_";
const char* const CalcStepGearIn::RATIO_NUMERATOR = "RatioNumerator";
const char* const CalcStepGearIn::RATIO_DENOMINATOR = "RatioDenominator";
const char* const CalcStepGearIn::FINE_ADJUST = "FineAdjust";
const AllCalcStepParam CalcStepGearIn::PARAMETER_SCHEMA{
    {{"RatioNumerator", param("This is the numerator side of the gear ratio.", true, std::int64_t{3})},
     {"RatioDenominator", param("This is the denominator side of the gear ratio.", true, std::int64_t{1})},
     {"FineAdjust", param("Parameter for fine adjust value as a percentage, relative to 100%.", true, 0.0)}},
    {{{"RatioNumerator", "RatioDenominator", "FineAdjust"}}}};

const char* const CalcStepConst::STEP_ID = "Const_";
const char* const CalcStepConst::COUPLE_CONST = "Const";
const char* const CalcStepConst::COUPLE_CONST_DLIDX = "ConstDLIdx";
const AllCalcStepParam CalcStepConst::PARAMETER_SCHEMA{
    {{"Const", param("This is an couple constant.", true, 0.0)},
     {"ConstDLIdx", param("The couple constant is read from the DataLayerRT motion input with the configured index.",
                          true, std::int64_t{-1})}},
    {{{"Const"}, {"ConstDLIdx"}}}};

const char* const CalcStepOffset::COUPLE_ARITHMETIC_OPERATOR = "ArithmeticOperator";
const char* const CalcStepOffset::COUPLE_OFFSET = "Offset";
const char* const CalcStepOffset::COUPLE_OFFSET_DLIDX = "OffsetDLIdx";
const char* const CalcStepFOFilteredOffset::COUPLE_ARITHMETIC_OPERATOR = "ArithmeticOperator";
const char* const CalcStepFOFilteredOffset::COUPLE_OFFSET = "Offset";
const char* const CalcStepFOFilteredOffset::COUPLE_OFFSET_DLIDX = "OffsetDLIdx";
const char* const CalcStepFOIpoOffset::COUPLE_ARITHMETIC_OPERATOR = "ArithmeticOperator";
const char* const CalcStepFOIpoOffset::COUPLE_OFFSET = "Offset";
const char* const CalcStepFOIpoOffset::COUPLE_OFFSET_DLIDX = "OffsetDLIdx";
const char* const CalcStepSOIpoOffset::COUPLE_ARITHMETIC_OPERATOR = "ArithmeticOperator";
const char* const CalcStepSOIpoOffset::COUPLE_OFFSET = "Offset";
const char* const CalcStepSOIpoOffset::COUPLE_OFFSET_DLIDX = "OffsetDLIdx";

const char* const CalcStepOffset::STEP_ID = "Offset_";
const AllCalcStepParam CalcStepOffset::PARAMETER_SCHEMA{
    {{"ArithmeticOperator", param("This is a couple arithmetic operator.", true, std::int64_t{0})},
     {"Offset", param("This is a couple offset.", true, 0.0)},
     {"OffsetDLIdx", param("The couple offset is read from the DataLayerRT motion input with the configured index.",
                           true, std::int64_t{-1})}},
    {{{"Offset"}, {"OffsetDLIdx"}}}};

const char* const CalcStepFOFilteredOffset::STEP_ID = "FirstOrderFilteredOffset_";
const char* const CalcStepFOFilteredOffset::COUPLE_TIME_CONSTANT = "TimeConstant";
const char* const CalcStepFOFilteredOffset::COUPLE_TIME_CONSTANT_DLIDX = "TimeConstantDLIdx";
const AllCalcStepParam CalcStepFOFilteredOffset::PARAMETER_SCHEMA{
    {{"ArithmeticOperator", param("This is a couple arithmetic operator.", true, std::int64_t{0})},
     {"Offset", param("This is a couple offset.", true, 0.0)},
     {"OffsetDLIdx", param("The couple offset is read from the real-time data layer with the configured index.", true,
                           std::int64_t{-1})},
     {"TimeConstant",
      param("This is an couple time constant used for filtering the introduced offset.", true, 1.0)},
     {"TimeConstantDLIdx",
      param("The couple time constant is read from the real-time data layer with the configured index.", true,
            std::int64_t{-1})}},
    {{{"Offset"}, {"OffsetDLIdx"}}, {{"TimeConstant"}, {"TimeConstantDLIdx"}}}};

const char* const CalcStepFOIpoOffset::STEP_ID = "FirstOrderIpoOffset_";
const char* const CalcStepFOIpoOffset::COUPLE_OFFSET_ACCELERATION = "OffsetAcc";
const char* const CalcStepFOIpoOffset::COUPLE_OFFSET_ACCELERATION_DLIDX = "OffsetAccDLIdx";
const AllCalcStepParam CalcStepFOIpoOffset::PARAMETER_SCHEMA{
    {{"ArithmeticOperator", param("This is a couple arithmetic operator.", true, std::int64_t{0})},
     {"Offset", param("This is a couple offset.", true, 0.0)},
     {"OffsetDLIdx",
      param("The couple offset is read from the real-time data layer motion input with the configured index.", true,
            std::int64_t{-1})},
     {"OffsetAcc", param("This is a couple offset acceleration.", true, 0.0)},
     {"OffsetAccDLIdx",
      param("The couple offset acceleration is read from the real-time data layer with the configured index.", true,
            std::int64_t{-1})}},
    {{{"Offset"}, {"OffsetDLIdx"}}, {{"OffsetAcc"}, {"OffsetAccDLIdx"}}}};

const AllCalcStepParam CalcStepSOIpoOffset::PARAMETER_SCHEMA{
    {{"ArithmeticOperator", param("This is a couple arithmetic operator.", true, std::int64_t{0})},
     {"Offset", param("This is a couple offset.", true, 0.0)},
     {"OffsetDLIdx",
      param("The couple offset is read from the real-time data layer motion input with the configured index.", true,
            std::int64_t{-1})},
     {"OffsetVel", param("This is a couple offset velocity.", true, 0.0)},
     {"OffsetVelDLIdx",
      param("The couple offset velocity is read from the real-time data layer motion input with the configured index.",
            true, std::int64_t{-1})},
     {"OffsetAcc", param("This is a couple offset acceleration.", true, 0.0)},
     {"OffsetAccDLIdx",
      param("The couple offset acceleration is read from the real-time data layer with the configured index.", true,
            std::int64_t{-1})}},
    {{{"Offset"}, {"OffsetDLIdx"}}, {{"OffsetVel"}, {"OffsetVelDLIdx"}}, {{"OffsetAcc"}, {"OffsetAccDLIdx"}}}};

const AllCalcStepParam CalcStepFlexProfile::PARAMETER_SCHEMA{
    {{"ProfileName", param("This is the els name of the profile.", false, "flexprofileBasic")},
     {"RatioMaster", param("This is the master side of the gear ratio.", false, std::int64_t{1})},
     {"RatioSlave", param("This is the flexprofile side of the of the gear ratio.", false, std::int64_t{1})},
     {"FineAdjust", param("This is the fine adjust of master input.", false, 0.0)},
     {"ProfileGroup", param("This is the group[0-3] of the FlexProfile.", false, "0")},
     {"ProfileEntry", param("This is the profile entry mode of the flexprofile.", false, std::int64_t{1})},
     {"GroupExecutionMode", param("This is the group execution mode of the flexprofile.", false, std::int64_t{0})},
     {"SwitchPosition", param("This is the switch position of the flexprofile.", false, 0.0)},
     {"SwitchProfileOnPosition",
      param("This parameter defines if the profile is switched at the switch position.", false, std::int64_t{0})},
     {"SwitchGearOnPosition",
      param("This parameter defines if the gear is switched at the switch position.", false, std::int64_t{0})},
     {"AngleOffset", param("This is the angle offset to the beginning of profile.", false, 0.0)},
     {"FineAdjustDLIdx", param("This is the realtime fine adjust of master input.", false, std::int64_t{-1})},
     {"SlaveAdjust", param("This is the slave adjust to shift at the switching position.", false, 0.0)}},
    {}};

const AllCalcStepParam CalcStepCamIn::PARAMETER_SCHEMA{
    {{"RatioMaster", param("This is the master side of the gear ratio.", false, std::int64_t{1})},
     {"RatioSlave", param("This is the slave side of the gear ratio.", false, std::int64_t{1})},
     {"FineAdjust", param("This is the fine adjust of master input.", false, 0.0)},
     {"GainFactor", param("This is the scaling factor for the gain.", false, 0.0)},
     {"AngleOffset", param("This is the angle offset to the beginning of profile.", false, 0.0)},
     {"ProfileEntry", param("This is the profile entry mode of the point table.", false, std::int64_t{1})},
     {"GroupExecutionMode", param("This is the group execution mode of the point table.", false, std::int64_t{0})},
     {"PointTableName", param("This is the point table name.", false, "")},
     {"PointTableID", param("This is the point table ID.", false, std::int64_t{0})},
     {"SwitchPosition", param("This is the switch position of the point table.", false, 0.0)},
     {"SwitchProfileOnPosition",
      param("This parameter defines if the point table is switched at the switch position.", false, std::int64_t{0})},
     {"SwitchGearOnPosition",
      param("This parameter defines if the gear is switched at the switch position.", false, std::int64_t{0})},
     {"SwitchPositionGainFactor", param("This is the switch position for the gain factor.", false, 0.0)},
     {"SwitchGainFactorOnPosition",
      param("This parameter defines if the gain factor is switched at the switch position of the gain factor.", false,
            std::int64_t{0})},
     {"FineAdjustDLIdx", param("This is the realtime fine adjust of master input.", false, std::int64_t{-1})}},
    {}};
const char* const CalcStepFlexBase::RATIO_MASTER = "RatioMaster";
const char* const CalcStepFlexBase::RATIO_SLAVE = "RatioSlave";
const char* const CalcStepFlexBase::COUPLE_FINEADJUST = "FineAdjust";
const char* const CalcStepFlexBase::PROFILE_ENTRY = "ProfileEntry";
const char* const CalcStepFlexBase::GROUP_EXECUTION_MODE = "GroupExecutionMode";
const char* const CalcStepFlexBase::SWITCH_POSITION = "SwitchPosition";
const char* const CalcStepFlexBase::SWITCH_PROFILE_ON_POS = "SwitchProfileOnPosition";
const char* const CalcStepFlexBase::SWITCH_GEAR_ON_POS = "SwitchGearOnPosition";
const char* const CalcStepFlexBase::ANGLE_OFFSET = "AngleOffset";
const char* const CalcStepFlexBase::COUPLE_FINEADJUST_DLIDX = "FineAdjustDLIdx";
const char* const CalcStepFlexBase::SLAVE_ADJUST = "SlaveAdjust";

const std::vector<DataID> CalcStepPlaceholder::m_inputsScheme{REF_POS};
const std::vector<DataID> CalcStepPlaceholder::m_outputsScheme{REF_POS};

const char* const CalcStepDerivative::STEP_ID = "Derivative_";
const char* const CalcStepExtrapolation::STEP_ID = "Extrapolation_";
const char* const CalcStepSum::STEP_ID = "Sum";
const char* const CalcStepTypeChange::STEP_ID = "TypeChange_";

}  // namespace motion::sync
