/*
 * Wraps a std::vector behind int sizes and indexes. Element reads, writes and removal pass through
 * one index check that throws CArrayIndexError, while insertion makes its own test because it also
 * accepts positions past the end. References handed out point into the vector, so a call that
 * grows or shrinks the array can invalidate them.
 */
#pragma once
// Growable array whose element access checks the index.

#include <stdexcept>
#include <vector>

class CArrayIndexError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    // A negative size counts as 0 and empties the array; growth appends value-initialized
    // elements, so numbers start at 0.
    void SetSize(int size) { m_items.resize(size > 0 ? static_cast<size_t>(size) : 0); }
    void RemoveAll() { m_items.clear(); }
    int Add(ARG_TYPE item) { m_items.push_back(item); return GetSize() - 1; }

    // Elements from index on move up; an index past the end first grows the array to index + count.
    void InsertAt(int index, ARG_TYPE item, int count = 1) {
        if (index < 0 || count <= 0) throw CArrayIndexError("CArray::InsertAt: bad index or count");
        if (index >= GetSize()) {
            // Inserting 2 items at index 5 into 3 elements gives size 7: 3 and 4 stay
            // value-initialized, 5 and 6 get the item.
            SetSize(index + count);
            for (int i = index; i < index + count; ++i) m_items[static_cast<size_t>(i)] = item;
        } else {
            m_items.insert(m_items.begin() + index, static_cast<size_t>(count), item);
        }
    }
    void RemoveAt(int index) { Check(index); m_items.erase(m_items.begin() + index); }

    const TYPE& GetAt(int index) const { Check(index); return m_items[static_cast<size_t>(index)]; }
    void SetAt(int index, ARG_TYPE item) { Check(index); m_items[static_cast<size_t>(index)] = item; }
    TYPE& ElementAt(int index) { Check(index); return m_items[static_cast<size_t>(index)]; }
    TYPE& operator[](int index) { return ElementAt(index); }
    const TYPE& operator[](int index) const { return GetAt(index); }

private:
    void Check(int index) const {
        if (index < 0 || index >= GetSize()) throw CArrayIndexError("CArray: index out of range");
    }
    std::vector<TYPE> m_items;
};
