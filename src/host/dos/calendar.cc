/*
 * Unpacks the registers in which DOS answers: month and day from DX and the year from CX; hour and
 * minute from CX and seconds from DH, dropping the hundredths in DL.
 */
#include "host/dos/calendar.h"

#include "host/dos/dos_calls.h"

namespace quorvane::dos {

CalendarDate ReadCalendarDate() {
  Registers date;
  date.ax = Function(0x2A);
  CallDos(date);
  return {static_cast<std::int16_t>(High(date.dx)), static_cast<std::int16_t>(Low(date.dx)),
          static_cast<std::int16_t>(date.cx)};
}

ClockTime ReadClockTime() {
  Registers time;
  time.ax = Function(0x2C);
  CallDos(time);
  return {static_cast<std::int16_t>(High(time.cx)), static_cast<std::int16_t>(Low(time.cx)),
          static_cast<std::int16_t>(High(time.dx))};
}

}  // namespace quorvane::dos
