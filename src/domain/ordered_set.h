#pragma once

#include <QList>
#include <QSet>
#include <initializer_list>

namespace nuv {

// A set that remembers the order in which its members were first inserted: iteration, values()
// and anything written from it follow that order. Two sets are equal when they hold the same
// members, whatever their order. Meant for the page's small selections (tens of members).
template <typename T>
class OrderedSet {
  public:
    using const_iterator = typename QList<T>::const_iterator;

    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> values) {
        for (const T& value : values) insert(value);
    }
    template <typename Iterator>
    OrderedSet(Iterator first, Iterator last) {
        for (; first != last; ++first) insert(*first);
    }

    // False when the value was there already; it keeps its place.
    bool insert(const T& value) {
        if (index_.contains(value)) return false;
        index_.insert(value);
        items_.append(value);
        return true;
    }
    bool remove(const T& value) {
        if (!index_.remove(value)) return false;
        items_.removeOne(value);
        return true;
    }
    template <typename Predicate>
    void removeIf(Predicate predicate) {
        items_.removeIf([this, &predicate](const T& value) {
            if (!predicate(value)) return false;
            index_.remove(value);
            return true;
        });
    }
    void clear() {
        items_.clear();
        index_.clear();
    }

    bool contains(const T& value) const { return index_.contains(value); }
    bool isEmpty() const noexcept { return items_.isEmpty(); }
    qsizetype size() const noexcept { return items_.size(); }
    const QList<T>& values() const noexcept { return items_; }
    const_iterator begin() const { return items_.cbegin(); }
    const_iterator end() const { return items_.cend(); }

    friend bool operator==(const OrderedSet& a, const OrderedSet& b) { return a.index_ == b.index_; }

  private:
    QList<T> items_;
    QSet<T> index_;
};

}  // namespace nuv
