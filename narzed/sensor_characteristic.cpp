// The standard resistance-thermometer types and the store of the nominal characteristic read
// from a type's reference file.
#include "narzed/KVNarzed.h"

const KVNarzed_TypCzujnika KVNarzed_TypyCzujnikow[kKVNarzedSensorTypes] = {
    {0, "wybierz typ czujnika", "", ""},
    {1, "czujnik platynowy Pt100, ch-ka wg PN-83/M-53852",
     "P:\\KVNarzed\\Dane\\ChkiTerm\\Pt100_01.Dan", "Ch-ka_Pt100"},
    {2, "czujnik niklowy Ni100, ch-ka wg PN-83/M-53852",
     "P:\\KVNarzed\\Dane\\ChkiTerm\\Ni100_01.Dan", "Ch-ka_Ni100"},
    {3, "czujnik miedzianny Cu100, ch-ka wg PN-83/M-53852",
     "P:\\KVNarzed\\Dane\\ChkiTerm\\Cu100_01.Dan", "Ch-ka_Cu100"},
};

KVNarzed_NominalnaChka KVNarzed_NominalChka{};

int KVNarzed_OdczytNominalChkeCzujZeZbioru(int sensorType) {
    // Only the table's own types: anything else would read past it.
    if (sensorType < 0 || sensorType >= kKVNarzedSensorTypes) return 1;
    const KVNarzed_TypCzujnika &type = KVNarzed_TypyCzujnikow[sensorType];
    double *columns[2] = {KVNarzed_NominalChka.Kolumna1, KVNarzed_NominalChka.Kolumna2};
    return KVNarzed_OdczytZbiorDanychTyp1Prog(type.ZbiorChki, "dan", kKVNarzedCharacteristicPoints,
                                              2, columns, &KVNarzed_NominalChka.IlePunktow,
                                              type.KodProgramu);
}
