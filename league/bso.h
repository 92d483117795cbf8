// The mailer's Binkley-style outbound (FTS-5005): a flow file per node,
// named by its net and node in hex (a point's in the node's .pnt folder),
// in the outbound of this board's zone or, for another zone, in "OUTBOUND.ZZZ"
// beside it; and the busy flags by which the mailer and every other program
// keep off a node's flow files while one of them works on them.
#pragma once
#include <cstdint>
#include <string>

#include "league/address.h"

// The path without extension: "OUTBOUND/00010002", "OUTBOUND.003/00010002",
// "OUTBOUND/00010002.pnt/00000007".
std::string NodeBasePath(const std::string& outbound, uint16_t ownZone, const FtnAddress& node);

enum class FlowResult {
  Added,          // the line is in the flow file now
  AlreadyListed,  // it was there already
  Busy,           // a .bsy or .csy flag is up: try again later
  Failed,         // the outbound could not be written
};
// Adds "^path" (send, then delete) to node's normal flow file (.flo), under a
// .bsy flag of its own, unless the mailer or another program holds the node's
// .bsy or .csy flag.
FlowResult AddToFlowFile(const std::string& outbound, uint16_t ownZone, const FtnAddress& node,
                         const std::string& path);
