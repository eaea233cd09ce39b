/** @file
  The overlay tables: per setup variable, the fixed values the board always
  forces and the attribute values that choose field values. Constant data,
  kept in the image's read-only section; rows are applied in table order,
  so where two rows set the same field the later one wins.
**/
#include <Library/SetupLib/SetupVariables.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>

namespace {

//
// Fixed values.
//
constexpr FIXED_VALUE_ROW mFixedSocketProcessorCoreConfig[] = {
  //  Offset  Count  Value
  {     33,    1, 0x01 },
  {     34,    1, 0x01 },
  {     32,    1, 0x01 },
};

// Four single bytes at offsets 10, 11, 224 and 225. None of them appears in
// mChoiceSocketPowerManagementConfig, so for this variable the result does not depend on whether
// fixed values or attribute choices are applied first. Keep it that way when adding a row: an
// offset found in both tables would make that order matter.
constexpr FIXED_VALUE_ROW mFixedSocketPowerManagementConfig[] = {
  //  Offset  Count  Value
  {     10,    1, 0x00 },
  {     11,    1, 0x00 },
  {    224,    1, 0x00 },
  {    225,    1, 0x03 },
};

// Offset 16 is left out between 15 and 17, so these rows keep whatever the variable already holds
// there. The offsets also stay clear of the bytes that mChoiceSocketMpLinkConfig writes, the
// nearest being 14 below and 22 above.
constexpr FIXED_VALUE_ROW mFixedSocketMpLinkConfig[] = {
  //  Offset  Count  Value
  {     15,    1, 0x01 },
  {     17,    1, 0x00 },
  {     18,    1, 0x00 },
};

// Row order follows no offset order, and it has no effect here because no two rows touch the same
// byte. The row at 35 is two bytes wide and so covers 35 and 36; a new row at 36 would overwrite
// half of it. Some offsets sit right beside bytes chosen by attributes, such as 43 next to 44
// (AdddcSetting) and 189 next to 188 (MemoryTraining), so an offset wrong by one would silently
// force a field that an attribute is meant to choose.
constexpr FIXED_VALUE_ROW mFixedSocketMemoryConfig[] = {
  //  Offset  Count  Value
  {     74,    1, 0x01 },
  {     35,    2, 0x01 },
  {     34,    1, 0x00 },
  {    583,    1, 0x01 },
  {     33,    1, 0x00 },
  {     43,    1, 0x01 },
  {    411,    1, 0x01 },
  {    412,    1, 0x01 },
  {    413,    1, 0x01 },
  {    398,    1, 0x00 },
  {    247,    1, 0x00 },
  {    202,    1, 0x00 },
  {    248,    1, 0x00 },
  {    744,    1, 0x00 },
  {    162,    1, 0x01 },
  {    418,    1, 0x00 },
  {    375,    1, 0x00 },
  {    376,    1, 0x00 },
  {    189,    1, 0x00 },
  {    349,    1, 0x01 },
  {    350,    1, 0x01 },
  {    351,    1, 0x01 },
  {    580,    1, 0x01 },
  {    368,    1, 0x00 },
  {    662,    1, 0x01 },
  {    353,    1, 0x01 },
  {    587,    1, 0x00 },
  {    588,    1, 0x00 },
  {    586,    1, 0x02 },
  {    584,    1, 0x01 },
  {    745,    1, 0x00 },
  {    589,    1, 0x00 },
  {    405,    1, 0x00 },
};

// Most rows are one byte wide, with two exceptions that take up the space before their neighbours:
// the row at 198 covers 198 and 199 and ends just before 200, and the row at 201 covers 201 to 204
// and ends just before 205. Narrowing the four-byte row to one byte would write 0x20 to byte 201
// but leave 202 to 204 at their earlier contents. Offset 138 is missing on purpose of the split
// between tables: mChoiceSetup writes it from the LmceEn attribute.
constexpr FIXED_VALUE_ROW mFixedSetup[] = {
  //  Offset  Count  Value
  {    231,    1, 0x00 },
  {     69,    1, 0x01 },
  {    119,    1, 0x01 },
  {    120,    1, 0x03 },
  {    122,    1, 0x00 },
  {    124,    1, 0x00 },
  {    121,    1, 0x01 },
  {    125,    1, 0x01 },
  {    126,    1, 0x00 },
  {    127,    1, 0x00 },
  {    529,    1, 0x01 },
  {    528,    1, 0x00 },
  {    128,    1, 0x01 },
  {    130,    1, 0x02 },
  {    134,    1, 0x02 },
  {    133,    1, 0x00 },
  {    135,    1, 0x01 },
  {    136,    1, 0x01 },
  {    137,    1, 0x01 },
  {    141,    1, 0x01 },
  {    142,    1, 0x01 },
  {    143,    1, 0x01 },
  {    144,    1, 0x01 },
  {    147,    1, 0x01 },
  {    214,    1, 0x01 },
  {    148,    1, 0x01 },
  {    149,    1, 0x01 },
  {    152,    1, 0x01 },
  {    150,    1, 0x00 },
  {    216,    1, 0x01 },
  {    153,    1, 0x01 },
  {    154,    1, 0x01 },
  {    228,    1, 0x00 },
  {    229,    1, 0x00 },
  {    230,    1, 0x00 },
  {    155,    1, 0x01 },
  {    158,    1, 0x01 },
  {    159,    1, 0x01 },
  {    160,    1, 0x01 },
  {    161,    1, 0x01 },
  {    162,    1, 0x01 },
  {    163,    1, 0x01 },
  {    165,    1, 0x00 },
  {    164,    1, 0x01 },
  {    167,    1, 0x01 },
  {    169,    1, 0x00 },
  {    175,    1, 0x01 },
  {    176,    1, 0x00 },
  {    181,    1, 0x01 },
  {    217,    1, 0x01 },
  {    218,    1, 0x01 },
  {    219,    1, 0x01 },
  {    220,    1, 0x01 },
  {    222,    1, 0x01 },
  {    221,    1, 0x01 },
  {    223,    1, 0x01 },
  {    225,    1, 0x01 },
  {    224,    1, 0x01 },
  {    182,    1, 0x01 },
  {    183,    1, 0x01 },
  {    184,    1, 0x01 },
  {    185,    1, 0x01 },
  {    193,    1, 0x01 },
  {    186,    1, 0x01 },
  {    187,    1, 0x01 },
  {    182,    1, 0x01 },
  {    177,    1, 0x02 },
  {    179,    1, 0x01 },
  {    178,    1, 0x00 },
  {    194,    1, 0x01 },
  {    200,    1, 0x01 },
  {    201,    4, 0x20 },
  {    195,    1, 0x01 },
  {    196,    1, 0x01 },
  {    197,    1, 0x00 },
  {    198,    2, 0x00 },
  {    205,    1, 0x01 },
  {    206,    1, 0x00 },
  {    207,    1, 0x01 },
  {    208,    1, 0x01 },
  {    211,    1, 0x01 },
  {    210,    1, 0x01 },
  {    209,    1, 0x00 },
  {     89,    1, 0x01 },
};

// Apart from offset 130, this clears the unbroken run of 21 bytes from 2970 to 2990. The run takes
// one row per byte because Count is the width of a single write, limited to 1, 2 or 4 by
// FixedRowsFit, and not a repeat count for a longer fill. The attribute choices for this variable
// end at offset 997, so they never reach the run, and they use 132 but not 130.
constexpr FIXED_VALUE_ROW mFixedSocketIioConfig[] = {
  //  Offset  Count  Value
  {    130,    1, 0x00 },
  {   2970,    1, 0x00 },
  {   2971,    1, 0x00 },
  {   2972,    1, 0x00 },
  {   2973,    1, 0x00 },
  {   2974,    1, 0x00 },
  {   2975,    1, 0x00 },
  {   2976,    1, 0x00 },
  {   2977,    1, 0x00 },
  {   2978,    1, 0x00 },
  {   2979,    1, 0x00 },
  {   2980,    1, 0x00 },
  {   2981,    1, 0x00 },
  {   2982,    1, 0x00 },
  {   2983,    1, 0x00 },
  {   2984,    1, 0x00 },
  {   2985,    1, 0x00 },
  {   2986,    1, 0x00 },
  {   2987,    1, 0x00 },
  {   2988,    1, 0x00 },
  {   2989,    1, 0x00 },
  {   2990,    1, 0x00 },
};

// One four-byte value, 0x0A, that fills offsets 0 to 3. It ends exactly where the two-byte
// MemoryMappedIOH field of mChoiceSocketCommonRcConfig begins at offset 4, so a wider write here
// would run into that field.
constexpr FIXED_VALUE_ROW mFixedSocketCommonRcConfig[] = {
  //  Offset  Count  Value
  {      0,    4, 0x0A },
};

// Three runs here start right where runs of mChoicePchSetup stop: 105 to 112 follows 97 to 104,
// 193 to 196 follows 185 to 192, and 281 to 288 follows 273 to 280. These rows force the upper
// runs to 0x01 whatever EmbSata says, while the lower runs are cleared only when EmbSata is Off.
// Moving a boundary by one would put the same byte under both tables and make the result depend on
// which is applied last.
constexpr FIXED_VALUE_ROW mFixedPchSetup[] = {
  //  Offset  Count  Value
  {   2793,    1, 0x00 },
  {   2795,    1, 0x00 },
  {     10,    1, 0x00 },
  {     12,    1, 0x00 },
  {     24,    1, 0x00 },
  {     25,    1, 0x00 },
  {     11,    1, 0x00 },
  {   2803,    1, 0x00 },
  {   2806,    1, 0x00 },
  {   2804,    1, 0x00 },
  {   2807,    1, 0x00 },
  {    281,    1, 0x01 },
  {    282,    1, 0x01 },
  {    283,    1, 0x01 },
  {    284,    1, 0x01 },
  {    285,    1, 0x01 },
  {    286,    1, 0x01 },
  {    287,    1, 0x01 },
  {    288,    1, 0x01 },
  {    105,    1, 0x01 },
  {    106,    1, 0x01 },
  {    107,    1, 0x01 },
  {    108,    1, 0x01 },
  {    109,    1, 0x01 },
  {    110,    1, 0x01 },
  {    111,    1, 0x01 },
  {    112,    1, 0x01 },
  {    193,    1, 0x01 },
  {    194,    1, 0x01 },
  {    195,    1, 0x01 },
  {    196,    1, 0x01 },
  {     18,    1, 0x01 },
  {     20,    1, 0x00 },
  {   2720,    1, 0x01 },
  {    615,    1, 0x02 },
  {    916,    1, 0x00 },
  {    918,    1, 0x00 },
  {    920,    1, 0x00 },
  {    922,    1, 0x00 },
  {    924,    1, 0x00 },
  {    927,    1, 0x00 },
  {     43,    1, 0x01 },
  {   2834,    1, 0x00 },
};

//
// Attribute choices.
//
constexpr ATTRIBUTE_CHOICE_ROW mChoiceSocketProcessorCoreConfig[] = {
  //Name                           Value                           Offset  Count  Data
  { u"LogicalProc",                u"Enabled",                         1,    1, 0x0 },
  { NULL,                          u"Disabled",                        1,    1, 0x1 },
  { u"ProcVirtualization",         u"Enabled",                         2,    1, 0x1 },
  { NULL,                          u"Disabled",                        2,    1, 0x0 },
  { u"IntelTxt",                   u"On",                              3,    1, 0x1 },
  { NULL,                          u"Off",                             3,    1, 0x0 },
  { NULL,                          u"On",                              4,    1, 0x1 },
  { NULL,                          u"Off",                             4,    1, 0x0 },
  { u"IntelSgx",                   u"Off",                            70,    1, 0x0 },
  { NULL,                          u"On",                             70,    1, 0x1 },
  { u"SgxFactoryReset",            u"Off",                            71,    1, 0x0 },
  { NULL,                          u"On",                             71,    1, 0x1 },
  { u"SgxPackageInfoInBandAccess", u"Off",                            90,    1, 0x0 },
  { NULL,                          u"On",                             90,    1, 0x1 },
  { u"PrmrrSize",                  u"InvalidSize",                    72,    8, 0x0 },
  { NULL,                          u"1G",                             72,    8, 0x40000000 },
  { NULL,                          u"2G",                             72,    8, 0x80000000 },
  { NULL,                          u"4G",                             72,    8, 0x100000000 },
  { NULL,                          u"8G",                             72,    8, 0x200000000 },
  { NULL,                          u"16G",                            72,    8, 0x400000000 },
  { NULL,                          u"32G",                            72,    8, 0x800000000 },
  { NULL,                          u"64G",                            72,    8, 0x1000000000 },
  { NULL,                          u"128G",                           72,    8, 0x2000000000 },
  { NULL,                          u"256G",                           72,    8, 0x4000000000 },
  { NULL,                          u"512G",                           72,    8, 0x8000000000 },
  { u"SgxQos",                     u"Enabled",                        88,    1, 0x1 },
  { NULL,                          u"Disabled",                       88,    1, 0x0 },
  { u"EpochUpdate",                u"Activated",                      91,    1, 0x0 },
  { NULL,                          u"ChangeToNewRandomOwnerEpoch",    91,    1, 0x1 },
  { NULL,                          u"UserManualEpoch",                91,    1, 0x2 },
  { u"SgxLeWr",                    u"Disabled",                      108,    1, 0x0 },
  { NULL,                          u"Enabled",                       108,    1, 0x1 },
  { u"SgxAutoRegistrationAgent",   u"Disabled",                       89,    1, 0x0 },
  { NULL,                          u"Enabled",                        89,    1, 0x1 },
  { u"ProcAdjCacheLine",           u"Enabled",                         9,    1, 0x1 },
  { NULL,                          u"Disabled",                        9,    1, 0x0 },
  { u"ProcHwPrefetcher",           u"Enabled",                         8,    1, 0x1 },
  { NULL,                          u"Disabled",                        8,    1, 0x0 },
  { u"DcuStreamerPrefetcher",      u"Enabled",                        10,    1, 0x1 },
  { NULL,                          u"Disabled",                       10,    1, 0x0 },
  { u"DcuIpPrefetcher",            u"Enabled",                        11,    1, 0x1 },
  { NULL,                          u"Disabled",                       11,    1, 0x0 },
  { u"ProcX2Apic",                 u"Enabled",                        13,    1, 0x1 },
  { NULL,                          u"Disabled",                       13,    1, 0x0 },
  { u"MadtCoreEnumeration",        u"RoundRobin",                    248,    1, 0x1 },
  { NULL,                          u"Linear",                        248,    1, 0x0 },
  { u"LlcPrefetch",                u"Enabled",                        31,    1, 0x1 },
  { NULL,                          u"Disabled",                       31,    1, 0x0 },
  { u"EnableTme",                  u"Enabled",                        42,    1, 0x1 },
  { NULL,                          u"Disabled",                       42,    1, 0x0 },
  { u"EnableMkTme",                u"Enabled",                        44,    1, 0x1 },
  { NULL,                          u"Disabled",                       44,    1, 0x0 },
  { u"CpuPaLimit",                 u"Enabled",                       216,    1, 0x1 },
  { NULL,                          u"Disabled",                      216,    1, 0x0 },
};

// Order matters at offset 54, which both ProcC1E and the Autonomous choice of ProcCStates write.
// With ProcC1E Disabled and ProcCStates Autonomous, 54 first gets 0x0 and then 0x1, so Autonomous
// wins; moving the ProcC1E rows below would reverse that. ProcIssSetting repeats its name for each
// option, and the unnamed row after it belongs to the same attribute: IssOp2 sets offset 6 to 0x3
// and offset 4 to 0x1. Proc1ControlledTurbo has a row for Enabled alone, so with another value
// nothing here writes offset 122.
constexpr ATTRIBUTE_CHOICE_ROW mChoiceSocketPowerManagementConfig[] = {
  //Name                            Value          Offset  Count  Data
  { u"ProcAvxP1",                   u"Normal",         8,    1, 0x0 },
  { NULL,                           u"Level1",         8,    1, 0x1 },
  { NULL,                           u"Level2",         8,    1, 0x2 },
  { u"Proc1ControlledTurbo",        u"Enabled",      122,    1, 0x0 },
  { u"ProcIssSetting",              u"IssOp1",         6,    1, 0x0 },
  { NULL,                           u"IssOp1",         4,    1, 0x1 },
  { u"ProcIssSetting",              u"IssOp2",         6,    1, 0x3 },
  { NULL,                           u"IssOp2",         4,    1, 0x1 },
  { u"ProcIssSetting",              u"IssOp3",         6,    1, 0x4 },
  { NULL,                           u"IssOp3",         4,    1, 0x1 },
  { u"DynamicIss",                  u"Enabled",        7,    1, 0x1 },
  { NULL,                           u"Disabled",       7,    1, 0x0 },
  { u"ProcessorActivePbf",          u"Enabled",       22,    1, 0x1 },
  { NULL,                           u"Disabled",      22,    1, 0x0 },
  { u"ProcessorRaplPrioritization", u"Enabled",       18,    1, 0x1 },
  { NULL,                           u"Disabled",      18,    1, 0x0 },
  { u"ProcC1E",                     u"Enabled",       54,    1, 0x1 },
  { NULL,                           u"Disabled",      54,    1, 0x0 },
  { u"ProcCStates",                 u"Enabled",       53,    1, 0xFF },
  { NULL,                           u"Enabled",       50,    1, 0xFF },
  { NULL,                           u"Disabled",      53,    1, 0x0 },
  { NULL,                           u"Disabled",      50,    1, 0x0 },
  { NULL,                           u"Autonomous",    53,    1, 0xFF },
  { NULL,                           u"Autonomous",    50,    1, 0xFF },
  { NULL,                           u"Autonomous",    54,    1, 0x1 },
  { u"MonitorMwait",                u"Enabled",       58,    1, 0x1 },
  { NULL,                           u"Disabled",      58,    1, 0x0 },
  { u"ProcTurboMode",               u"Enabled",       24,    1, 0x1 },
  { NULL,                           u"Disabled",      24,    1, 0x0 },
};

// Data is specific to each field, so Enabled does not always mean 0x1: UpiPrefetch stores 0x1 at
// offset 26 but XptPrefetch stores 0x2 at 25. One attribute may also drive two bytes, as
// CpuInterconnectBusLinkPower does with 13 and 14, and each of its values needs a row for both so
// that they stay equal. PcieBusCustomization lists two values, giving 0x2 or 0x6 at offset 1; for
// other values this table leaves the byte as it was.
constexpr ATTRIBUTE_CHOICE_ROW mChoiceSocketMpLinkConfig[] = {
  //Name                            Value                 Offset  Count  Data
  { u"CpuInterconnectBusSpeed",     u"9GTps",                12,    1, 0x0 },
  { NULL,                           u"10GTps",               12,    1, 0x1 },
  { NULL,                           u"11GTps",               12,    1, 0x2 },
  { NULL,                           u"MaxDataRate",          12,    1, 0x3 },
  { u"CpuInterconnectBusLinkPower", u"Enabled",              13,    1, 0x1 },
  { NULL,                           u"Enabled",              14,    1, 0x1 },
  { NULL,                           u"Disabled",             13,    1, 0x0 },
  { NULL,                           u"Disabled",             14,    1, 0x0 },
  { u"UpiPrefetch",                 u"Enabled",              26,    1, 0x1 },
  { NULL,                           u"Disabled",             26,    1, 0x0 },
  { u"XptPrefetch",                 u"Enabled",              25,    1, 0x2 },
  { NULL,                           u"Disabled",             25,    1, 0x0 },
  { u"DirectoryAtoS",               u"Enabled",              34,    1, 0x1 },
  { NULL,                           u"Disabled",             34,    1, 0x0 },
  { u"DeadLineLlcAlloc",            u"Enabled",              35,    1, 0x1 },
  { NULL,                           u"Disabled",             35,    1, 0x0 },
  { u"SubNumaCluster",              u"Disabled",             22,    1, 0x0 },
  { NULL,                           u"2-Way",                22,    1, 0x2 },
  { u"DirectoryMode",               u"Enabled",              24,    1, 0x1 },
  { NULL,                           u"Disabled",             24,    1, 0x0 },
  { u"PcieBusCustomization",        u"PcieBusCustomOpt2",     1,    1, 0x2 },
  { u"PcieBusCustomization",        u"PcieBusCustomOpt3",     1,    1, 0x6 },
};

// A value writes just the bytes it has rows for. MemRefreshRate 2x sets 198 to 0x1 and 199 to
// 0x28, while 1x sets 198 to 0x0 and leaves 199 alone; likewise MemPatrolScrub Disabled clears 7
// and keeps 8. MemOpMode spreads over 359, 360, 18 and 19: MultiRankSpareMode gives 359 = 0x1, 360
// = 0x2 and 18 = 0x0. MirrorMode writes the same bytes here as OptimizerMode; what sets it apart
// is offset 11 in mChoiceSocketCommonRcConfig, so a change to the modes has to consider both
// tables.
constexpr ATTRIBUTE_CHOICE_ROW mChoiceSocketMemoryConfig[] = {
  //Name               Value                      Offset  Count  Data
  { u"MemRefreshRate", u"1x",                       198,    1, 0x0 },
  { NULL,              u"2x",                       198,    1, 0x1 },
  { NULL,              u"2x",                       199,    1, 0x28 },
  { u"MemPatrolScrub", u"Standard",                   7,    1, 0x1 },
  { NULL,              u"Standard",                   8,    1, 0x18 },
  { NULL,              u"Extended",                   7,    1, 0x1 },
  { NULL,              u"Extended",                   8,    1, 0x4 },
  { NULL,              u"Disabled",                   7,    1, 0x0 },
  { u"MemOpMode",      u"OptimizerMode",            359,    1, 0x0 },
  { NULL,              u"OptimizerMode",             18,    1, 0x0 },
  { NULL,              u"SingleRankSpareMode",      359,    1, 0x1 },
  { NULL,              u"SingleRankSpareMode",      360,    1, 0x1 },
  { NULL,              u"SingleRankSpareMode",       18,    1, 0x0 },
  { NULL,              u"MultiRankSpareMode",       359,    1, 0x1 },
  { NULL,              u"MultiRankSpareMode",       360,    1, 0x2 },
  { NULL,              u"MultiRankSpareMode",        18,    1, 0x0 },
  { NULL,              u"MirrorMode",               359,    1, 0x0 },
  { NULL,              u"MirrorMode",                18,    1, 0x0 },
  { NULL,              u"FaultResilientMode",       359,    1, 0x0 },
  { NULL,              u"FaultResilientMode",        18,    1, 0x1 },
  { NULL,              u"FaultResilientMode",        19,    1, 0x0 },
  { NULL,              u"NUMAFaultResilientMode",   359,    1, 0x0 },
  { NULL,              u"NUMAFaultResilientMode",    18,    1, 0x1 },
  { NULL,              u"NUMAFaultResilientMode",    19,    1, 0x1 },
  { u"MemFrequency",   u"MaxPerf",                  229,    1, 0x0 },
  { NULL,              u"3400MHz",                  229,    1, 0x14 },
  { NULL,              u"3200MHz",                  229,    1, 0x13 },
  { NULL,              u"2933MHz",                  229,    1, 0x11 },
  { NULL,              u"MaxReliability",           229,    1, 0xF },
  { u"MemoryTraining", u"MemoryTrainingFast",       188,    1, 0x1 },
  { NULL,              u"MemoryTrainingOnce",       188,    1, 0x0 },
  { NULL,              u"MemoryTrainingEnable",     188,    1, 0x0 },
  { u"ImcInterleave",  u"1-Way",                    170,    1, 0x0 },
  { NULL,              u"2-Way",                    170,    1, 0x1 },
  { u"AdddcSetting",   u"Enabled",                   44,    1, 0x1 },
  { NULL,              u"Disabled",                  44,    1, 0x0 },
};

// Offset 138 falls in a gap of mFixedSetup, which goes from 137 to 141, so the attribute alone
// decides this byte among the two tables. With LmceEn at neither listed value, no row matches and
// the byte keeps its earlier contents.
constexpr ATTRIBUTE_CHOICE_ROW mChoiceSetup[] = {
  //Name       Value        Offset  Count  Data
  { u"LmceEn", u"Disabled",   138,    1, 0x0 },
  { NULL,      u"Enabled",    138,    1, 0x1 },
};

// ProcVirtualization also appears in mChoiceSocketProcessorCoreConfig, so one attribute changes
// two variables and a renamed attribute or value must be changed in both. Here it drives offsets 0
// and 2 to 5, skipping 1. IoatEngine covers the 32 bytes from 788 to 819 in four blocks of eight,
// each with its Enabled rows before its Disabled ones. All 64 rows hang on the one name at the
// top, so a named row inserted among them would take over every unnamed row below it. For
// SnoopHldOff the data rises by one as the cycles in the value double: 256 is 0x6, 2K is 0x9.
constexpr ATTRIBUTE_CHOICE_ROW mChoiceSocketIioConfig[] = {
  //Name                   Value             Offset  Count  Data
  { u"ProcVirtualization", u"Enabled",           0,    1, 0x1 },
  { NULL,                  u"Enabled",           2,    1, 0x1 },
  { NULL,                  u"Enabled",           5,    1, 0x1 },
  { NULL,                  u"Enabled",           4,    1, 0x1 },
  { NULL,                  u"Enabled",           3,    1, 0x1 },
  { NULL,                  u"Disabled",          0,    1, 0x0 },
  { NULL,                  u"Disabled",          2,    1, 0x0 },
  { NULL,                  u"Disabled",          5,    1, 0x0 },
  { NULL,                  u"Disabled",          4,    1, 0x0 },
  { NULL,                  u"Disabled",          3,    1, 0x0 },
  { u"MmioAbove4Gb",       u"Enabled",         997,    1, 0x1 },
  { NULL,                  u"Disabled",        997,    1, 0x0 },
  { u"IoatEngine",         u"Enabled",         788,    1, 0x1 },
  { NULL,                  u"Enabled",         789,    1, 0x1 },
  { NULL,                  u"Enabled",         790,    1, 0x1 },
  { NULL,                  u"Enabled",         791,    1, 0x1 },
  { NULL,                  u"Enabled",         792,    1, 0x1 },
  { NULL,                  u"Enabled",         793,    1, 0x1 },
  { NULL,                  u"Enabled",         794,    1, 0x1 },
  { NULL,                  u"Enabled",         795,    1, 0x1 },
  { NULL,                  u"Disabled",        788,    1, 0x0 },
  { NULL,                  u"Disabled",        789,    1, 0x0 },
  { NULL,                  u"Disabled",        790,    1, 0x0 },
  { NULL,                  u"Disabled",        791,    1, 0x0 },
  { NULL,                  u"Disabled",        792,    1, 0x0 },
  { NULL,                  u"Disabled",        793,    1, 0x0 },
  { NULL,                  u"Disabled",        794,    1, 0x0 },
  { NULL,                  u"Disabled",        795,    1, 0x0 },
  { NULL,                  u"Enabled",         796,    1, 0x1 },
  { NULL,                  u"Enabled",         797,    1, 0x1 },
  { NULL,                  u"Enabled",         798,    1, 0x1 },
  { NULL,                  u"Enabled",         799,    1, 0x1 },
  { NULL,                  u"Enabled",         800,    1, 0x1 },
  { NULL,                  u"Enabled",         801,    1, 0x1 },
  { NULL,                  u"Enabled",         802,    1, 0x1 },
  { NULL,                  u"Enabled",         803,    1, 0x1 },
  { NULL,                  u"Disabled",        796,    1, 0x0 },
  { NULL,                  u"Disabled",        797,    1, 0x0 },
  { NULL,                  u"Disabled",        798,    1, 0x0 },
  { NULL,                  u"Disabled",        799,    1, 0x0 },
  { NULL,                  u"Disabled",        800,    1, 0x0 },
  { NULL,                  u"Disabled",        801,    1, 0x0 },
  { NULL,                  u"Disabled",        802,    1, 0x0 },
  { NULL,                  u"Disabled",        803,    1, 0x0 },
  { NULL,                  u"Enabled",         804,    1, 0x1 },
  { NULL,                  u"Enabled",         805,    1, 0x1 },
  { NULL,                  u"Enabled",         806,    1, 0x1 },
  { NULL,                  u"Enabled",         807,    1, 0x1 },
  { NULL,                  u"Enabled",         808,    1, 0x1 },
  { NULL,                  u"Enabled",         809,    1, 0x1 },
  { NULL,                  u"Enabled",         810,    1, 0x1 },
  { NULL,                  u"Enabled",         811,    1, 0x1 },
  { NULL,                  u"Disabled",        804,    1, 0x0 },
  { NULL,                  u"Disabled",        805,    1, 0x0 },
  { NULL,                  u"Disabled",        806,    1, 0x0 },
  { NULL,                  u"Disabled",        807,    1, 0x0 },
  { NULL,                  u"Disabled",        808,    1, 0x0 },
  { NULL,                  u"Disabled",        809,    1, 0x0 },
  { NULL,                  u"Disabled",        810,    1, 0x0 },
  { NULL,                  u"Disabled",        811,    1, 0x0 },
  { NULL,                  u"Enabled",         812,    1, 0x1 },
  { NULL,                  u"Enabled",         813,    1, 0x1 },
  { NULL,                  u"Enabled",         814,    1, 0x1 },
  { NULL,                  u"Enabled",         815,    1, 0x1 },
  { NULL,                  u"Enabled",         816,    1, 0x1 },
  { NULL,                  u"Enabled",         817,    1, 0x1 },
  { NULL,                  u"Enabled",         818,    1, 0x1 },
  { NULL,                  u"Enabled",         819,    1, 0x1 },
  { NULL,                  u"Disabled",        812,    1, 0x0 },
  { NULL,                  u"Disabled",        813,    1, 0x0 },
  { NULL,                  u"Disabled",        814,    1, 0x0 },
  { NULL,                  u"Disabled",        815,    1, 0x0 },
  { NULL,                  u"Disabled",        816,    1, 0x0 },
  { NULL,                  u"Disabled",        817,    1, 0x0 },
  { NULL,                  u"Disabled",        818,    1, 0x0 },
  { NULL,                  u"Disabled",        819,    1, 0x0 },
  { u"SnoopHldOff",        u"Roll256Cycles",   132,    1, 0x6 },
  { NULL,                  u"Roll512Cycles",   132,    1, 0x7 },
  { NULL,                  u"Roll1KCycles",    132,    1, 0x8 },
  { NULL,                  u"Roll2KCycles",    132,    1, 0x9 },
};

// NodeInterleave is stored inverted: Enabled writes 0x0 and Disabled writes 0x1 at offset 9.
// MemOpMode is read here as well as in mChoiceSocketMemoryConfig; in this variable MirrorMode is
// the value that sets offset 11 to 0x1, and the other listed modes clear it, which undoes a mirror
// setting left from before. MemoryMappedIOH is two bytes wide, so 512GB writes 0x3 across offsets
// 4 and 5, just behind the four bytes that mFixedSocketCommonRcConfig forces.
constexpr ATTRIBUTE_CHOICE_ROW mChoiceSocketCommonRcConfig[] = {
  //Name                Value                   Offset  Count  Data
  { u"NodeInterleave",  u"Enabled",                 9,    1, 0x0 },
  { NULL,               u"Disabled",                9,    1, 0x1 },
  { u"MemOpMode",       u"OptimizerMode",          11,    1, 0x0 },
  { NULL,               u"SingleRankSpareMode",    11,    1, 0x0 },
  { NULL,               u"MultiRankSpareMode",     11,    1, 0x0 },
  { NULL,               u"MirrorMode",             11,    1, 0x1 },
  { NULL,               u"FaultResilientMode",     11,    1, 0x0 },
  { u"MemoryMappedIOH", u"512GB",                   4,    2, 0x3 },
  { NULL,               u"12TB",                    4,    2, 0x4 },
  { NULL,               u"56TB",                    4,    2, 0x4 },
};

// Every row depends on EmbSata, whose name stands only in the first one. RaidMode clears 82 and
// sets 85 to 87 and 400 to 402. Off clears 82 to 84 and three runs of eight bytes: 273 to 280, 97
// to 104 and 185 to 192. The two sets overlap only at 82, so neither choice undoes the other: Off
// does not clear 85 to 87, and RaidMode does not touch the three runs. Any other value of EmbSata
// matches no row and leaves all these bytes unchanged.
constexpr ATTRIBUTE_CHOICE_ROW mChoicePchSetup[] = {
  //Name        Value        Offset  Count  Data
  { u"EmbSata", u"RaidMode",    82,    1, 0x0 },
  { NULL,       u"RaidMode",    85,    1, 0x1 },
  { NULL,       u"RaidMode",    86,    1, 0x1 },
  { NULL,       u"RaidMode",    87,    1, 0x1 },
  { NULL,       u"RaidMode",   400,    1, 0x1 },
  { NULL,       u"RaidMode",   401,    1, 0x1 },
  { NULL,       u"RaidMode",   402,    1, 0x1 },
  { NULL,       u"Off",         82,    1, 0x0 },
  { NULL,       u"Off",         83,    1, 0x0 },
  { NULL,       u"Off",         84,    1, 0x0 },
  { NULL,       u"Off",        273,    1, 0x0 },
  { NULL,       u"Off",        274,    1, 0x0 },
  { NULL,       u"Off",        275,    1, 0x0 },
  { NULL,       u"Off",        276,    1, 0x0 },
  { NULL,       u"Off",        277,    1, 0x0 },
  { NULL,       u"Off",        278,    1, 0x0 },
  { NULL,       u"Off",        279,    1, 0x0 },
  { NULL,       u"Off",        280,    1, 0x0 },
  { NULL,       u"Off",         97,    1, 0x0 },
  { NULL,       u"Off",         98,    1, 0x0 },
  { NULL,       u"Off",         99,    1, 0x0 },
  { NULL,       u"Off",        100,    1, 0x0 },
  { NULL,       u"Off",        101,    1, 0x0 },
  { NULL,       u"Off",        102,    1, 0x0 },
  { NULL,       u"Off",        103,    1, 0x0 },
  { NULL,       u"Off",        104,    1, 0x0 },
  { NULL,       u"Off",        185,    1, 0x0 },
  { NULL,       u"Off",        186,    1, 0x0 },
  { NULL,       u"Off",        187,    1, 0x0 },
  { NULL,       u"Off",        188,    1, 0x0 },
  { NULL,       u"Off",        189,    1, 0x0 },
  { NULL,       u"Off",        190,    1, 0x0 },
  { NULL,       u"Off",        191,    1, 0x0 },
  { NULL,       u"Off",        192,    1, 0x0 },
};

// The stored bytes are inverted relative to the attribute: Disabled writes 0x1 and Enabled writes
// 0x0. One attribute drives the three bytes 33, 34 and 35 alike, so a value added for one offset
// needs a row for the other two as well. This variable has attribute choices but no fixed values,
// which is why AttributeChoiceTable has an entry for it and FixedValueTable does not.
constexpr ATTRIBUTE_CHOICE_ROW mChoiceMeRcConfiguration[] = {
  //Name                             Value        Offset  Count  Data
  { u"InBandManageabilityInterface", u"Disabled",    33,    1, 0x1 },
  { NULL,                            u"Enabled",     33,    1, 0x0 },
  { u"InBandManageabilityInterface", u"Disabled",    34,    1, 0x1 },
  { NULL,                            u"Enabled",     34,    1, 0x0 },
  { u"InBandManageabilityInterface", u"Disabled",    35,    1, 0x1 },
  { NULL,                            u"Enabled",     35,    1, 0x0 },
};


//
// Every row fits its variable and writes a width the overlay supports; a
// row that names no attribute follows one that does.
//
template <UINTN COUNT>
constexpr BOOLEAN
FixedRowsFit (
  CONST FIXED_VALUE_ROW  (&Rows)[COUNT],
  UINT32                 VariableSize
  )
{
  // Rows is a reference to an array, not a pointer, so its bound stays part of the type: COUNT is
  // deduced from the table and the loop covers each row without a separate length that could go
  // stale.
  for (CONST FIXED_VALUE_ROW &Row : Rows) {
    // Offset + Count is the first byte after the write, so a sum equal to VariableSize still fits.
    // The last row of mFixedPchSetup, offset 2834 with width 1, gives 2835 and needs a variable of
    // at least 2835 bytes. Width 8 is refused here although ChoiceRowsFit takes it. Only place and
    // width are tested; Value itself is not compared with the width.
    if (((Row.Count != 1) && (Row.Count != 2) && (Row.Count != 4)) || (Row.Offset + Row.Count > VariableSize)) {
      // One bad row rejects the whole table. The result does not say which row it was, so after a
      // failed assertion compare the most recently changed rows with the variable's size.
      return FALSE;
    }
  }
  // Reached only after each row has passed. Rows that write the same offset also pass, since they
  // are legal and settled by table order.
  return TRUE;
}

// The counterpart of FixedRowsFit for attribute rows. It adds two rules about the strings, a named
// first row and a value in every row, and has its own set of widths: 1, 2 and 8 bytes, without 4.
// Being constexpr, it can run inside the static_assert lines below, so a broken table stops the
// build and costs nothing at boot.
template <UINTN COUNT>
constexpr BOOLEAN
ChoiceRowsFit (
  CONST ATTRIBUTE_CHOICE_ROW  (&Rows)[COUNT],
  UINT32                      VariableSize
  )
{
  // An unnamed row relies on a named one above it, and the first row has nothing above. Checking
  // this row is enough: once it has a name, each later NULL has a named row somewhere before it.
  // Rows[0] exists for any table, because an array cannot have zero elements in standard C++.
  if (Rows[0].Name == NULL) {
    return FALSE;
  }
  // Later rows may have a NULL Name, so the loop does not test it; a NULL there is the normal way
  // to carry on with the attribute above.
  for (CONST ATTRIBUTE_CHOICE_ROW &Row : Rows) {
    // Width 8 is there for PrmrrSize, whose larger values do not fit in 32 bits: 4G is already
    // 0x100000000. Its rows at offset 72 end at 72 + 8 = 80, so they take up bytes 72 to 79, and
    // the next field used, SgxQos at 88, stays clear of them. A NULL Value is refused because,
    // unlike Name, it has no row above to inherit from and would leave nothing to compare the
    // attribute with.
    if (((Row.Count != 1) && (Row.Count != 2) && (Row.Count != 8)) || (Row.Offset + Row.Count > VariableSize) ||
        (Row.Value == NULL))
    {
      return FALSE;
    }
  }
  // Says that the rows are well formed, not that the choices are complete: an attribute may list
  // only some of its values, as Proc1ControlledTurbo does, and still pass.
  return TRUE;
}

// Each assertion pairs a table with the size of its own variable. The pairing is made by hand, so
// a new table needs its own line here, with the matching size; a size taken from another variable
// would test the rows against the wrong end.
static_assert (FixedRowsFit (mFixedSocketProcessorCoreConfig, SOCKET_PROCESSOR_CORE_CONFIG_SIZE),
               "fixed values of SocketProcessorCoreConfig");
static_assert (FixedRowsFit (mFixedSocketPowerManagementConfig, SOCKET_POWER_MANAGEMENT_CONFIG_SIZE),
               "fixed values of SocketPowerManagementConfig");
static_assert (FixedRowsFit (mFixedSocketMpLinkConfig, SOCKET_MP_LINK_CONFIG_SIZE),
               "fixed values of SocketMpLinkConfig");
// The highest row is offset 745 with width 1, so this holds while the variable has at least 746
// bytes. The attribute choices for the same variable need less, 361 bytes, because of offset 360.
static_assert (FixedRowsFit (mFixedSocketMemoryConfig, SOCKET_MEMORY_CONFIG_SIZE),
               "fixed values of SocketMemoryConfig");
static_assert (FixedRowsFit (mFixedSetup, SETUP_SIZE),
               "fixed values of Setup");
static_assert (FixedRowsFit (mFixedSocketIioConfig, SOCKET_IIO_CONFIG_SIZE),
               "fixed values of SocketIioConfig");
// The single row needs 0 + 4 = 4 bytes. The attribute choices set the stricter limit for this
// variable: MemOpMode at offset 11 needs 12.
static_assert (FixedRowsFit (mFixedSocketCommonRcConfig, SOCKET_COMMON_RC_CONFIG_SIZE),
               "fixed values of SocketCommonRcConfig");
static_assert (FixedRowsFit (mFixedPchSetup, PCH_SETUP_SIZE),
               "fixed values of PchSetup");
// Here the attribute choices reach further than the fixed values: MadtCoreEnumeration at offset
// 248 needs 249 bytes, against 35 for the fixed row at 34. Checking both tables of a variable
// therefore matters, since either one may hold the highest offset.
static_assert (ChoiceRowsFit (mChoiceSocketProcessorCoreConfig, SOCKET_PROCESSOR_CORE_CONFIG_SIZE),
               "attribute choices of SocketProcessorCoreConfig");
static_assert (ChoiceRowsFit (mChoiceSocketPowerManagementConfig, SOCKET_POWER_MANAGEMENT_CONFIG_SIZE),
               "attribute choices of SocketPowerManagementConfig");
static_assert (ChoiceRowsFit (mChoiceSocketMpLinkConfig, SOCKET_MP_LINK_CONFIG_SIZE),
               "attribute choices of SocketMpLinkConfig");
static_assert (ChoiceRowsFit (mChoiceSocketMemoryConfig, SOCKET_MEMORY_CONFIG_SIZE),
               "attribute choices of SocketMemoryConfig");
static_assert (ChoiceRowsFit (mChoiceSetup, SETUP_SIZE),
               "attribute choices of Setup");
// SnoopHldOff comes last in the table but not in the variable; the furthest byte is MmioAbove4Gb
// at 997, which needs 998 bytes. The check looks at all rows for this reason and not just at the
// last one.
static_assert (ChoiceRowsFit (mChoiceSocketIioConfig, SOCKET_IIO_CONFIG_SIZE),
               "attribute choices of SocketIioConfig");
static_assert (ChoiceRowsFit (mChoiceSocketCommonRcConfig, SOCKET_COMMON_RC_CONFIG_SIZE),
               "attribute choices of SocketCommonRcConfig");
static_assert (ChoiceRowsFit (mChoicePchSetup, PCH_SETUP_SIZE),
               "attribute choices of PchSetup");
// The only check for this variable, as it has no fixed values. Offset 35 is the highest, so 36
// bytes are enough.
static_assert (ChoiceRowsFit (mChoiceMeRcConfiguration, ME_RC_CONFIGURATION_SIZE),
               "attribute choices of MeRcConfiguration");

} // namespace

// Ties each variable's GUID to its fixed rows. ARRAY_SIZE takes the row count from the array, so
// adding a row needs no change here, but adding a variable means raising FIXED_VALUE_ENTRY_COUNT
// too: with too small a count the build fails, and with too large a one the spare entries are
// zero-filled, with a NULL GUID and no rows. A constexpr object at this scope has internal linkage
// unless an extern declaration comes before it, so use from another source file depends on such a
// declaration being included above.
constexpr FIXED_VALUE_ENTRY FixedValueTable[FIXED_VALUE_ENTRY_COUNT] = {
  { &gSocketProcessorCoreConfigGuid,    mFixedSocketProcessorCoreConfig,    ARRAY_SIZE (mFixedSocketProcessorCoreConfig) },
  { &gSocketPowerManagementConfigGuid,  mFixedSocketPowerManagementConfig,  ARRAY_SIZE (mFixedSocketPowerManagementConfig) },
  { &gSocketMpLinkConfigGuid,           mFixedSocketMpLinkConfig,           ARRAY_SIZE (mFixedSocketMpLinkConfig) },
  { &gSocketMemoryConfigGuid,           mFixedSocketMemoryConfig,           ARRAY_SIZE (mFixedSocketMemoryConfig) },
  { &gSetupVariableGuid,                mFixedSetup,                        ARRAY_SIZE (mFixedSetup) },
  { &gEfiSocketIioVariableGuid,         mFixedSocketIioConfig,              ARRAY_SIZE (mFixedSocketIioConfig) },
  { &gSocketCommonRcConfigGuid,         mFixedSocketCommonRcConfig,         ARRAY_SIZE (mFixedSocketCommonRcConfig) },
  { &gPchSetupVariableGuid,             mFixedPchSetup,                     ARRAY_SIZE (mFixedPchSetup) },
};

// The same layout for the attribute rows, with the variables in the same order as FixedValueTable
// and one more, MeRcConfiguration, at the end. The two tables thus differ in length, and a loop
// over one must not use the other's count. The GUID and the row array in an entry have to belong
// to the same variable: the assertions above check rows against a size, not against the GUID they
// are paired with here, so a mismatch would still build and send the offsets to the wrong
// variable.
constexpr ATTRIBUTE_CHOICE_ENTRY AttributeChoiceTable[ATTRIBUTE_CHOICE_ENTRY_COUNT] = {
  { &gSocketProcessorCoreConfigGuid,    mChoiceSocketProcessorCoreConfig,    ARRAY_SIZE (mChoiceSocketProcessorCoreConfig) },
  { &gSocketPowerManagementConfigGuid,  mChoiceSocketPowerManagementConfig,  ARRAY_SIZE (mChoiceSocketPowerManagementConfig) },
  { &gSocketMpLinkConfigGuid,           mChoiceSocketMpLinkConfig,           ARRAY_SIZE (mChoiceSocketMpLinkConfig) },
  { &gSocketMemoryConfigGuid,           mChoiceSocketMemoryConfig,           ARRAY_SIZE (mChoiceSocketMemoryConfig) },
  { &gSetupVariableGuid,                mChoiceSetup,                        ARRAY_SIZE (mChoiceSetup) },
  { &gEfiSocketIioVariableGuid,         mChoiceSocketIioConfig,              ARRAY_SIZE (mChoiceSocketIioConfig) },
  { &gSocketCommonRcConfigGuid,         mChoiceSocketCommonRcConfig,         ARRAY_SIZE (mChoiceSocketCommonRcConfig) },
  { &gPchSetupVariableGuid,             mChoicePchSetup,                     ARRAY_SIZE (mChoicePchSetup) },
  { &gMeRcConfigurationGuid,            mChoiceMeRcConfiguration,            ARRAY_SIZE (mChoiceMeRcConfiguration) },
};
