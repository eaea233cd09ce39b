/** @file
  The setup variable table as the tests write it out a second time, from the
  file format, not from the library's header: the name, vendor GUID and data
  size of each variable, in table order. Shared by the SetupImage tests and
  the platforminfo-sim setup tests.
**/
#ifndef FORMATS_SETUP_DEFAULTS_TEST_SETUP_VARIABLE_TABLE_H_
#define FORMATS_SETUP_DEFAULTS_TEST_SETUP_VARIABLE_TABLE_H_

#include <cstdint>

namespace setup_test {

/** One setup variable: its table name, GUID and size. **/
struct VARIABLE {
  const char  *Name;
  const char  *Guid;
  uint32_t    Size;
};

inline constexpr VARIABLE VARIABLES[] = {
  { "SocketIioConfig",             "DD84017E-7F52-48F9-B16E-50ED9E0DBE27", 3111 },
  { "SocketCommonRcConfig",        "4402CA38-808F-4279-BCEC-5BAF8D59092F",   60 },
  { "SocketMpLinkConfig",          "2B9B22DE-2AD4-4ABC-957D-5F18C504A05C",  105 },
  { "SocketMemoryConfig",          "98CF19ED-4109-4681-B79D-9196757C7824",  746 },
  { "SocketPowerManagementConfig", "A1047342-BDBA-4DAE-A67A-40979B65C7F8",  237 },
  { "SocketProcessorCoreConfig",   "07013588-C789-4E12-A7C3-88FAFAE79F7C",  249 },
  { "Setup",                       "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",  537 },
  { "PchSetup",                    "4570B7F1-ADE8-4943-8DC3-406472842384", 2933 },
  { "MemBootHealthConfig",         "ACD56900-DEFC-4127-DE12-32A0D269462F",   19 },
  { "MeRcConfiguration",           "2B26358D-F899-41C4-9BC2-82A338B993D8",   85 },
};

} // namespace setup_test

#endif // FORMATS_SETUP_DEFAULTS_TEST_SETUP_VARIABLE_TABLE_H_
