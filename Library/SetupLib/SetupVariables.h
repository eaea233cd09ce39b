/** @file
  The setup variables: their vendor GUIDs, data sizes and the table of them.
  Below everything else of Library/SetupLib: the overlays and the field read
  find a variable's size here.
**/
#ifndef LIBRARY_SETUP_LIB_SETUP_VARIABLES_H_
#define LIBRARY_SETUP_LIB_SETUP_VARIABLES_H_

#include <Base.h>

//
// Setup variables (vendor GUIDs of their default records and HOBs).
//
inline constexpr EFI_GUID gEfiSocketIioVariableGuid =
  { 0xdd84017e, 0x7f52, 0x48f9, { 0xb1, 0x6e, 0x50, 0xed, 0x9e, 0x0d, 0xbe, 0x27 } };
inline constexpr EFI_GUID gSocketCommonRcConfigGuid =
  { 0x4402ca38, 0x808f, 0x4279, { 0xbc, 0xec, 0x5b, 0xaf, 0x8d, 0x59, 0x09, 0x2f } };
inline constexpr EFI_GUID gSocketMpLinkConfigGuid =
  { 0x2b9b22de, 0x2ad4, 0x4abc, { 0x95, 0x7d, 0x5f, 0x18, 0xc5, 0x04, 0xa0, 0x5c } };
inline constexpr EFI_GUID gSocketMemoryConfigGuid =
  { 0x98cf19ed, 0x4109, 0x4681, { 0xb7, 0x9d, 0x91, 0x96, 0x75, 0x7c, 0x78, 0x24 } };
inline constexpr EFI_GUID gSocketPowerManagementConfigGuid =
  { 0xa1047342, 0xbdba, 0x4dae, { 0xa6, 0x7a, 0x40, 0x97, 0x9b, 0x65, 0xc7, 0xf8 } };
inline constexpr EFI_GUID gSocketProcessorCoreConfigGuid =
  { 0x07013588, 0xc789, 0x4e12, { 0xa7, 0xc3, 0x88, 0xfa, 0xfa, 0xe7, 0x9f, 0x7c } };
inline constexpr EFI_GUID gSetupVariableGuid =
  { 0xec87d643, 0xeba4, 0x4bb5, { 0xa1, 0xe5, 0x3f, 0x3e, 0x36, 0xb2, 0x0d, 0xa9 } };
inline constexpr EFI_GUID gPchSetupVariableGuid =
  { 0x4570b7f1, 0xade8, 0x4943, { 0x8d, 0xc3, 0x40, 0x64, 0x72, 0x84, 0x23, 0x84 } };
inline constexpr EFI_GUID gMemBootHealthConfigGuid =
  { 0xacd56900, 0xdefc, 0x4127, { 0xde, 0x12, 0x32, 0xa0, 0xd2, 0x69, 0x46, 0x2f } };
inline constexpr EFI_GUID gMeRcConfigurationGuid =
  { 0x2b26358d, 0xf899, 0x41c4, { 0x9b, 0xc2, 0x82, 0xa3, 0x38, 0xb9, 0x93, 0xd8 } };

//
// Data sizes of the setup variables, in bytes.
//
constexpr UINT32 SOCKET_IIO_CONFIG_SIZE              = 3111;
constexpr UINT32 SOCKET_COMMON_RC_CONFIG_SIZE        = 60;
constexpr UINT32 SOCKET_MP_LINK_CONFIG_SIZE          = 105;
constexpr UINT32 SOCKET_MEMORY_CONFIG_SIZE           = 746;
constexpr UINT32 SOCKET_POWER_MANAGEMENT_CONFIG_SIZE = 237;
constexpr UINT32 SOCKET_PROCESSOR_CORE_CONFIG_SIZE   = 249;
constexpr UINT32 SETUP_SIZE                          = 537;
constexpr UINT32 PCH_SETUP_SIZE                      = 2933;
constexpr UINT32 MEM_BOOT_HEALTH_CONFIG_SIZE         = 19;
constexpr UINT32 ME_RC_CONFIGURATION_SIZE            = 85;

/** One setup variable: its GUID, its UTF-16 name and its data size. **/
typedef struct {
  CONST EFI_GUID    *Guid;
  CONST CHAR16      *Name;
  UINT32            Size;
} SETUP_VARIABLE_ENTRY;

constexpr UINTN SETUP_VARIABLE_COUNT = 10;

/** The setup variables, closed by an entry whose GUID is NULL. **/
extern CONST SETUP_VARIABLE_ENTRY SetupVariableTable[SETUP_VARIABLE_COUNT + 1];

/**
  Index of a setup variable in SetupVariableTable.

  @param[in] VariableGuid  The variable's GUID.

  @return The index, or -1 when the table has no such variable (or the GUID
          is NULL).
**/
INTN EFIAPI FindSetupVariableIndex (IN CONST EFI_GUID *VariableGuid);

#endif
