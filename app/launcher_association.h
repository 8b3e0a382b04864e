// The launcher's file of programs.
#pragma once

// Appends this program's record to the launcher's file. 0, or 1 after its message when the
// file cannot be opened.
int Fun_WriteAssociation(void);
