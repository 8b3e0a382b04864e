// The gkm72 program's functions, by the file that holds them. The program's logic lives in the
// gkm72app library so that the tests call it directly; main.cpp only hands over to Gkm72Main.
#pragma once

// startup.cpp: the whole run, from the command line to the exit code.
int Gkm72Main(int argc, char *argv[]);

// command_line.cpp: the words after the program's name.
struct CommandLineWords {
    int portGiven;    // a valid "port:<n>" word was found
    int portNumber;   // its number (the last valid one)
    int associate;    // a word contains "associate"
};
void Fun_ScanCommandLine(int argc, char *argv[], CommandLineWords *words);

// app_state.cpp: the device table and the main panel handle, as before any meter reported.
void InicjujZmienne(void);

// config_reader.cpp, config_writer.cpp: the program configuration file. Reading returns 0, or
// 12 when the file cannot be opened (the settings keep their values). Writing returns 0, or -1
// when the file cannot be written (the old file then stays as it was).
int OdczytanieZbioruKonfiguracyjnego(const char *path);
int ZapiszZbiorKonfiguracyjny(const char *path);

// main_panel.cpp: loading, filling and discarding the main panel. Loading returns 0, or -1
// after its message when the panel cannot be read.
int WyswietlGrafikeEkrGl(const char *uirPath);
void UaktualnijNastawyEkrGl(void);
void WycofajGrafikeEkrGl(void);

// shutdown.cpp: the main panel's exit control (also its window's close box, SIGTERM, SIGINT).
int CbkFun_Exit(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);

// launcher_association.cpp: appends this program's record to the launcher's file. 0, or 1
// after its message when the file cannot be opened.
int Fun_WriteAssociation(void);

// callbacks.cpp: hands the program's panel callbacks to the run-time by name.
void Fun_RegisterCallbacks(void);
