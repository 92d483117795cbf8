// The sysop's two status rows (24 and 25) on the local screen.
#pragma once
#include <cstdint>
#include <string>

extern uint8_t StatusPage;
extern std::string StatusTop[11];     // row-24 texts of pages 1-10
extern std::string StatusBottom[11];  // row-25 texts of pages 1-10

void DrawStatusLine();
void SelectStatusPage(uint8_t page);
void BuildStatusPages();
