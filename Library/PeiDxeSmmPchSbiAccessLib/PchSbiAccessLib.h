/** @file
  Sideband messages through the message registers of the PCH sideband
  bridge (bus 0, device 31, function 1).
**/
#ifndef LIBRARY_PCH_SBI_ACCESS_LIB_H_
#define LIBRARY_PCH_SBI_ACCESS_LIB_H_

#include <Base.h>

/** Sideband opcodes the bridge accepts. **/
constexpr UINT8 MemoryRead       = 0x00;
constexpr UINT8 MemoryWrite      = 0x01;
constexpr UINT8 PciConfigRead    = 0x04;
constexpr UINT8 PciConfigWrite   = 0x05;
constexpr UINT8 PrivateControlRead  = 0x06;
constexpr UINT8 PrivateControlWrite = 0x07;
constexpr UINT8 GpioLockUnlock   = 0x13;

/** Response byte while no valid response has arrived. **/
constexpr UINT8 SBI_RESPONSE_NONE = 4;

/**
  Send one sideband message and wait for its response.

  @param[in]  Pid       Destination port id.
  @param[in]  Offset    Register offset at the destination (bits 47:0 used).
  @param[in]  Opcode    One of the opcodes above.
  @param[in]  Data      Data word sent with the message.
  @param[out] Response  Response code (0-3); 4 while the message is in flight.

  @retval EFI_SUCCESS            The target answered successfully.
  @retval EFI_INVALID_PARAMETER  Opcode not accepted.
  @retval EFI_DEVICE_ERROR       Bridge hidden, or the message was refused (response 1 or 3).
  @retval EFI_TIMEOUT            The bridge stayed busy.
  @retval EFI_NO_RESPONSE        The target is powered down (response 2).
**/
EFI_STATUS EFIAPI SbiMessageExecute (IN UINT8 Pid, IN UINT64 Offset, IN UINT8 Opcode, IN UINT32 Data,
                                     OUT UINT8 *Response);

#endif
