// The named settings of holidays and of the move's confirmation: their forms,
// their refusals, and that without them the door is as written.
#include <gtest/gtest.h>

#include "session/namedcfg.h"

namespace {

const std::string FiveLines = "Board\r\n1\r\n/d\r\nFALSE\r\n100\r\n";

struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* Name;
  std::string Lines;  // after the five written ones
  int VacationDays;
  bool Confirm;
  // Compared whole: wording, line numbers and order must all match, and an empty list means that
  // no complaint is allowed.
  std::vector<std::string> Complaints;
};

class HolidayAndConfirmSettings : public ::testing::TestWithParam<Case> {};

TEST_P(HolidayAndConfirmSettings, GiveTheOptionsAndTheComplaints) {
  const Case& c = GetParam();
  std::vector<std::string> complaints;
  const ChessOptionsRecord o = ParseNamedSettings(FiveLines + c.Lines, complaints);
  EXPECT_EQ(o.VacationDays, c.VacationDays);
  EXPECT_EQ(o.ConfirmMoves, c.Confirm);
  EXPECT_EQ(complaints, c.Complaints);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HolidayAndConfirmSettings,
    ::testing::Values(
        Case{"NoneOfThem", "DaysPerMove=7\n", 0, false, {}},
        Case{"Both", "VacationDays=21\r\nConfirmMove=Yes\r\n", 21, true, {}},
        Case{"AnyLetterCase", "vacationdays = 1\nCONFIRMMOVE=yes\n", 1, true, {}},
        Case{"ALeapYearOfDays", "VacationDays=365\nConfirmMove=No\n", 365, false, {}},
        Case{"LaterLineWins", "VacationDays=10\nVacationDays=12\nConfirmMove=Yes\nConfirmMove=No\n", 12, false, {}},
        Case{"Refused", "VacationDays=0\nVacationDays=366\nVacationDays=2 weeks\nConfirmMove=Sometimes\n", 0, false,
             {"line 6: VacationDays must be a number of days from 1 to 365, not \"0\"; ignored",
              "line 7: VacationDays must be a number of days from 1 to 365, not \"366\"; ignored",
              "line 8: VacationDays must be a number of days from 1 to 365, not \"2 weeks\"; ignored",
              "line 9: ConfirmMove must be Yes or No, not \"Sometimes\"; ignored"}},
        Case{"RefusedKeepsTheEarlier", "VacationDays=30\nVacationDays=-1\n", 30,
             false, {"line 7: VacationDays must be a number of days from 1 to 365, not \"-1\"; ignored"}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
