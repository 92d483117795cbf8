// FTN addresses (zone:net/node.point) as the league's settings, events and the
// mailer's outbound name them.
#pragma once
#include <cstdint>
#include <string>

struct FtnAddress {
  uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
  bool operator==(const FtnAddress&) const = default;
};

// Zone 0 is no address (a field not set).
inline bool IsSet(const FtnAddress& a) { return a.Zone != 0; }

// "Z:N/F" or "Z:N/F.P": decimal digits only, zone 1-32767, the others 0-32767
// (FTN's own limits); nothing before or after. False for anything else.
bool ParseFtnAddress(const std::string& text, FtnAddress& out);
// "2:5020/1" or "2:5020/1.7": a point 0 is left out.
std::string FtnAddressText(const FtnAddress& a);
