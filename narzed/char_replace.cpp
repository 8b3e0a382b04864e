// Character replacement within the first line of a text (decimal commas to points and the like).
#include "narzed/KVNarzed.h"

int KVNarzed_ZamienZnakiWLancuchu(char *text, int maxLength, char oldChar, char newChar) {
    if (text == nullptr) return 0;
    int replaced = 0;
    for (int i = 0; i < maxLength && text[i] != '\0' && text[i] != '\n'; ++i) {
        if (text[i] == oldChar) {
            text[i] = newChar;
            ++replaced;
        }
    }
    return replaced;
}
