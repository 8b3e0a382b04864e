// List boxes (with or without check marks) and rings: items with a label and an int value,
// reached through the item list of the control's type (control_type.h).

#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/control_type.h"
#include "platform/ui/registry.h"

#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>

using platform::ui::ControlRef;
using platform::ui::FindControl;

namespace {

// The list or ring addressed by a caller, with its items; `error` set when it is neither. Changes
// to the items are the program's, never the user's: they go with the widget's signals blocked.
struct Items {
    // Both pointers stay null when the control is not found, and `list` is null when the control
    // has no items. Every entry point therefore tests `error` before it touches either.
    QWidget *widget = nullptr;
    const platform::ui::ItemList *list = nullptr;
    int error = UI_OK;

    // Asked of the widget on each call, so it follows insertions and removals. It needs both
    // pointers, so it may be called only once `error` is known to be UI_OK.
    int Count() const { return list->Count(*widget); }
    // False for every index when the list is empty, and for -1, which only InsertListItem accepts
    // as an index.
    bool Has(int index) const { return index >= 0 && index < Count(); }
};

// Passes on the error of FindControl as it is, and adds UI_WRONG_CONTROL_KIND for a control whose
// type offers no item list.
Items FindItems(int panel, int control) {
    Items items;
    const ControlRef ref = FindControl(panel, control);
    if (!ref) {
        items.error = ref.error;
        return items;
    }
    items.widget = ref.control->widget.data();
    items.list = ref.control->type->Items();
    if (items.list == nullptr) {
        items.error = UI_WRONG_CONTROL_KIND;
    }
    return items;
}

}  // namespace

// Inserts before `index`, or at the end for -1. The position just past the last item is valid too:
// with 3 items, 0 to 3 are accepted, and -1 becomes 3.
int InsertListItem(int panel, int control, int index, const char *label, int value) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    const int position = index == -1 ? items.Count() : index;
    if (position < 0 || position > items.Count()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const QSignalBlocker quiet(items.widget);
    items.list->Insert(*items.widget, position, platform::ui::FromCallerText(label), value);
    return 0;
}

int ReplaceListItem(int panel, int control, int index, const char *label, int value) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const QSignalBlocker quiet(items.widget);
    items.list->Replace(*items.widget, index, platform::ui::FromCallerText(label), value);
    return 0;
}

// Deletes `count` items from `index` on, or all from there to the end for -1. A count reaching
// past the end is cut: with 5 items, index 3 and count 10, `last` is min(5, 13) = 5 and rows 4 and
// 3 go.
int DeleteListItem(int panel, int control, int index, int count) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    // A count of 0 or below -1 is refused with the same code as a bad index. An empty list refuses
    // every call, even one with count -1.
    if (!items.Has(index) || count == 0 || count < -1) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const int last = count == -1 ? items.Count() : std::min(items.Count(), index + count);
    const QSignalBlocker quiet(items.widget);
    // From the last row down, because removing a row shifts those after it; the rows still to be
    // removed keep their indexes.
    for (int row = last - 1; row >= index; --row) {
        items.list->Remove(*items.widget, row);
    }
    return 0;
}

int CheckListItem(int panel, int control, int index, int checked) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    // Tested before the index, so a list without check marks reports the wrong kind even when the
    // index is bad as well.
    if (!items.list->HasCheckMarks(*items.widget)) {
        return UI_WRONG_CONTROL_KIND;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const QSignalBlocker quiet(items.widget);
    items.list->SetChecked(*items.widget, index, checked != 0);
    return 0;
}

int IsListItemChecked(int panel, int control, int index, int *checked) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.list->HasCheckMarks(*items.widget)) {
        return UI_WRONG_CONTROL_KIND;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    // A null `checked` is allowed: the call then only tests the control and the index.
    if (checked != nullptr) {
        *checked = items.list->IsChecked(*items.widget, index) ? 1 : 0;
    }
    return 0;
}

int GetValueFromIndex(int panel, int control, int index, int *value) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    if (value != nullptr) {
        *value = items.list->ValueAt(*items.widget, index);
    }
    return 0;
}

// Returns 0 whatever the search yields, so its outcome is to be read from `*index`, not from the
// return value.
int GetIndexFromValue(int panel, int control, int *index, int value) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (index != nullptr) {
        *index = items.list->IndexOfValue(*items.widget, value);
    }
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, char *label, int size) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    platform::ui::CopyToCaller(items.list->LabelAt(*items.widget, index), label, size);
    return 0;
}

int GetCtrlIndex(int panel, int control, int *index) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (index != nullptr) {
        *index = items.list->Current(*items.widget);
    }
    return 0;
}

// Needs an existing item: -1 is refused like any other index outside the list, so this call cannot
// clear the selection.
int SetCtrlIndex(int panel, int control, int index) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const QSignalBlocker quiet(items.widget);
    items.list->SetCurrent(*items.widget, index);
    return 0;
}

int GetNumListItems(int panel, int control, int *count) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (count != nullptr) {
        *count = items.Count();
    }
    return 0;
}
