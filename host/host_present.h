// What the renderers take of the host's present path: the screenshot hand-off (a pending
// request's path, and the result the requester waits on) and whether the host paces
// presents by VSync. Built in host/present/ (present.h holds the rest of the path).
#pragma once

// 1 when a screenshot request is pending: its path is copied into buffer (truncated to size)
// and the request cleared; 0 when none is pending, the buffer is missing or size < 1.
int present_shot_take(char* buffer, int size);
// The result of the screenshot taken (ok 0/1); the shot sequence number advances.
void present_shot_done(int ok);
// 1 when the host paces presents by VSync (the guest rate within 2 % of the panel's).
int psx_present_vsync_owns_cadence(void);
