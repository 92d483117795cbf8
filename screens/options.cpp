#include "screens/options.h"

ChessOptionsRecord ChessOptions;
