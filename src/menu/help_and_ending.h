// The small screens that are not battles: the help notice reached from the
// menu, and the two congratulation screens after the arcade's last win.
#pragma once

// Scene handlers.
void help_notice();
void congratulations_first();
void congratulations_second();
