// The sysop's two status rows (24 and 25) on the local screen.
#pragma once
#include <cstdint>
#include <string>

// Snoop: the caller's screen is copied to the local one. StatusLineOn: the
// sysop's status rows are shown (and kept out of the scrolling text).
extern bool Snoop;
extern bool StatusLineOn;
extern uint8_t StatusPage;
extern std::string StatusTop[11];     // row-24 texts of pages 1-10
extern std::string StatusBottom[11];  // row-25 texts of pages 1-10

void DrawStatusLine();
void SelectStatusPage(uint8_t page);
void BuildStatusPages();
