// Which toast the on-screen display shows, read back from its picture: tests that check a
// message compare the picture with the one a fresh push of the expected text makes. The
// display's clock is the tests' own, so every toast can be expired at once.
#pragma once

// The toast showing now is text; false when none shows.
bool osd_toast_is(const char* text);
// No toast shows.
bool osd_toast_none(void);
// Puts the display on the tests' clock and moves it past every toast's end.
void osd_toast_expire_all(void);
