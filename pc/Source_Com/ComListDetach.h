// Lists of records whose copy constructor drops fields on purpose.
//
// A QList copies its elements when it stops sharing them with another list
// (detach). For CComParamVal, CAppParamVal and CComLoggedParameter the copy
// constructor resets the limits (and the status text), so a plain detach
// would silently lose them. COM_LIST_DETACH_KEEPS_ALL_FIELDS(T) makes the
// list copy every field when it detaches: it copy-constructs each element
// and then assigns it, assignment being the full copy. Appending a record
// still follows the copy-constructor rule.
//
// Use it right after the record's class, before any QList<T> is used.
#pragma once

#include <QList>

#define COM_LIST_DETACH_KEEPS_ALL_FIELDS(T)                                                        \
    template <> inline void QList<T>::node_copy(Node* from, Node* to, Node* src)                   \
    {                                                                                              \
        Node* current = from;                                                                      \
        try {                                                                                      \
            while (current != to) {                                                                \
                const T& source = *reinterpret_cast<T*>(src->v);                                   \
                T* copy = new T(source);                                                           \
                *copy = source;                                                                    \
                current->v = copy;                                                                 \
                ++current;                                                                         \
                ++src;                                                                             \
            }                                                                                      \
        } catch (...) {                                                                            \
            while (current-- != from)                                                              \
                delete reinterpret_cast<T*>(current->v);                                           \
            throw;                                                                                 \
        }                                                                                          \
    }
