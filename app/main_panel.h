// Loading, filling and discarding the main panel.
#pragma once

// 0, or -1 after its message when the panel cannot be read.
int WyswietlGrafikeEkrGl(const char *uirPath);
void UaktualnijNastawyEkrGl(void);
// Asks the coordinator's serial number (the usual number of times) into coordinatorSerialNumber;
// false when it never answered.
bool Fun_AskCoordinatorSerialNumber(void);
void WycofajGrafikeEkrGl(void);
