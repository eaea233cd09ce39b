/** @file
  The setup variable table, the lookup of a variable in it, and the bounded
  writes into a variable's data that the overlays share.
**/
#include <Library/SetupLib/SetupVariables.h>
#include <Library/SetupLib/SetupVariablesInternal.h>

#include <Library/BaseMemoryLib.h>

constexpr SETUP_VARIABLE_ENTRY SetupVariableTable[SETUP_VARIABLE_COUNT + 1] = {
  { &gEfiSocketIioVariableGuid,        u"SocketIioConfig",             SOCKET_IIO_CONFIG_SIZE              },
  { &gSocketCommonRcConfigGuid,        u"SocketCommonRcConfig",        SOCKET_COMMON_RC_CONFIG_SIZE        },
  { &gSocketMpLinkConfigGuid,          u"SocketMpLinkConfig",          SOCKET_MP_LINK_CONFIG_SIZE          },
  { &gSocketMemoryConfigGuid,          u"SocketMemoryConfig",          SOCKET_MEMORY_CONFIG_SIZE           },
  { &gSocketPowerManagementConfigGuid, u"SocketPowerManagementConfig", SOCKET_POWER_MANAGEMENT_CONFIG_SIZE },
  { &gSocketProcessorCoreConfigGuid,   u"SocketProcessorCoreConfig",   SOCKET_PROCESSOR_CORE_CONFIG_SIZE   },
  { &gSetupVariableGuid,               u"Setup",                       SETUP_SIZE                          },
  { &gPchSetupVariableGuid,            u"PchSetup",                    PCH_SETUP_SIZE                      },
  { &gMemBootHealthConfigGuid,         u"MemBootHealthConfig",         MEM_BOOT_HEALTH_CONFIG_SIZE         },
  { &gMeRcConfigurationGuid,           u"MeRcConfiguration",           ME_RC_CONFIGURATION_SIZE            },
  { NULL,                              NULL,                           0                                   },
};

namespace {

/** Widest field SetupDataWrite writes. **/
constexpr UINT32 MAX_FIELD_BYTES = sizeof (UINT64);

} // namespace

/**
  Index of a setup variable in SetupVariableTable, by a 16-byte compare of
  its GUID.

  @return The index, or -1.
**/
INTN
EFIAPI
FindSetupVariableIndex (
  IN CONST EFI_GUID  *VariableGuid
  )
{
  INTN  Index;

  if (VariableGuid == NULL) {
    return -1;
  }

  for (Index = 0; SetupVariableTable[Index].Guid != NULL; Index++) {
    if (CompareGuid (SetupVariableTable[Index].Guid, VariableGuid)) {
      return Index;
    }
  }

  return -1;
}

BOOLEAN
SameVariable (
  IN CONST EFI_GUID  *Guid1,
  IN CONST EFI_GUID  *Guid2
  )
{
  return (Guid1 != NULL) && (Guid2 != NULL) && CompareGuid (Guid1, Guid2);
}

BOOLEAN
SetupDataWrite (
  IN OUT UINT8   *Data,
  IN     UINTN   DataSize,
  IN     UINTN   Offset,
  IN     UINTN   Count,
  IN     UINT64  Value
  )
{
  UINT8  Bytes[MAX_FIELD_BYTES];
  UINTN  Index;

  if (Count > MAX_FIELD_BYTES) {
    return FALSE;
  }

  for (Index = 0; Index < MAX_FIELD_BYTES; Index++) {
    Bytes[Index] = (UINT8)(Value >> (8 * Index));
  }

  return SetupDataCopy (Data, DataSize, Offset, Bytes, Count);
}

BOOLEAN
SetupDataCopy (
  IN OUT UINT8       *Data,
  IN     UINTN       DataSize,
  IN     UINTN       Offset,
  IN     CONST VOID  *Bytes,
  IN     UINTN       Count
  )
{
  if ((Data == NULL) || (Count > DataSize) || (Offset > DataSize - Count)) {
    return FALSE;
  }

  CopyMem (Data + Offset, Bytes, Count);
  return TRUE;
}
