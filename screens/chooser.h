// Choosing one of a list of games by letter, at most 26 to a page: a list of
// up to 26 is one page and asks exactly as a short list always has; a longer
// one is offered page by page, space showing the next, so that every game on
// the list can be chosen with a letter from A to Z.
#pragma once
#include <functional>

constexpr int ChooserPageSize = 26;

// Writes entry `index` of the list as the line offered under `letter`.
using ChooserLine = std::function<void(int index, char letter)>;
// Asks for a letter from A to `last`; `more` tells that space shows another page.
using ChooserAsk = std::function<void(char last, bool more)>;

// Offers count (at least 1) entries; the chosen index, or -1 for one of quitKeys.
int ChooseEntry(int count, const ChooserLine& line, const ChooserAsk& ask, const char* quitKeys);
