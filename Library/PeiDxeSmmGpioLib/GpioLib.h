/** @file
  Board GPIO programming: the management SMBus pads to native function 3.
**/
#ifndef LIBRARY_GPIO_LIB_H_
#define LIBRARY_GPIO_LIB_H_

#include <Base.h>

EFI_STATUS EFIAPI BoardGpioTableProgram (VOID);
VOID       EFIAPI GpioStatusClearAll (VOID);

#endif
