/** @file
  PCH identity: the PCH series, read once and cached.
**/
#ifndef LIBRARY_PCH_INFO_LIB_H_
#define LIBRARY_PCH_INFO_LIB_H_

#include <Base.h>

/** The only series of this PCH. **/
constexpr UINT8 PCH_SERIES_SERVER = 1;

/** Series of the PCH; the first use reads the LPC/eSPI bridge's device id. **/
UINT8 EFIAPI GetPchSeries (VOID);

#endif
