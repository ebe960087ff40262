/*
 * Answers calendar lookups from constant tables by direct index, without a range check, so callers
 * must keep to the ranges given in the header.
 */
#include "base/date.h"

namespace fragbok {
namespace {

constexpr int kDaysInMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::string_view kMonthNames[13] = {
    "",     "January", "February",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

int DaysInMonth(int month) { return kDaysInMonth[month]; }
std::string_view MonthName(int month) { return kMonthNames[month]; }
// Two characters per number: 7 starts at offset 14 and gives "07". The view points into static
// storage and has no terminator after its second character.
std::string_view TwoDigit(int number) { return std::string_view(kDigitPairs + 2 * number, 2); }

}  // namespace fragbok
