/** @file
  Small text helpers shared by the device models for their register names.
**/
#ifndef SIMULATOR_DEVICES_DEVICE_TEXT_H_
#define SIMULATOR_DEVICES_DEVICE_TEXT_H_

#include <Base.h>

#include <cstdio>
#include <string>

namespace sim {

/** Value in upper-case hexadecimal, zero-padded to Digits. **/
inline std::string
DeviceHex (
  UINT64  Value,
  int     Digits
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "%0*llX", Digits, static_cast<unsigned long long>(Value));
  return Text;
}

} // namespace sim

#endif // SIMULATOR_DEVICES_DEVICE_TEXT_H_
