// IntrusiveList: a doubly linked list whose links live inside the elements, as blocks hold
// their operations and regions hold their blocks. Insertion, removal and splicing take
// constant time and never allocate.
//
// The list owns its elements: erasing one destroys it through `Traits::destroy`. `Traits`
// also hears of every element entering or leaving the list (to update parent pointers).
// Elements derive from `IntrusiveListNode<T>`.
#pragma once

#include <cassert>
#include <cstddef>
#include <iterator>

namespace norq {

template <typename T> class IntrusiveList;

template <typename T> class IntrusiveListNode {
public:
  T *getPrevNode() const { return prevNode; }
  T *getNextNode() const { return nextNode; }

private:
  template <typename> friend class IntrusiveList;
  T *prevNode = nullptr;
  T *nextNode = nullptr;
};

template <typename T> class IntrusiveList {
public:
  template <typename Ptr, bool Reverse> class Iterator {
  public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = T &;
    using pointer = T *;
    using iterator_category = std::bidirectional_iterator_tag;
    Iterator() = default;
    Iterator(const IntrusiveList *list, T *node) : list(list), node(node) {}
    /// Conversion from an element (its position).
    Iterator(T *element) : list(nullptr), node(element) {}
    T &operator*() const { return *node; }
    T *operator->() const { return node; }
    Iterator &operator++() {
      advance(!Reverse);
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    Iterator &operator--() {
      advance(Reverse);
      return *this;
    }
    Iterator operator--(int) {
      Iterator old = *this;
      --*this;
      return old;
    }
    bool operator==(const Iterator &o) const { return node == o.node; }
    bool operator!=(const Iterator &o) const { return node != o.node; }
    T *getNodePtr() const { return node; }
    operator T *() const { return node; }

  private:
    void advance(bool forward) {
      if (forward) {
        node = node->nextNode;
      } else {
        assert(list || node);
        node = node ? node->prevNode : list->last;
      }
    }
    const IntrusiveList *list = nullptr;
    T *node = nullptr;
  };
  using iterator = Iterator<T *, false>;
  using reverse_iterator = Iterator<T *, true>;

  explicit IntrusiveList(void *owner = nullptr) : owner(owner) {}
  IntrusiveList(const IntrusiveList &) = delete;
  IntrusiveList &operator=(const IntrusiveList &) = delete;
  ~IntrusiveList() { clear(); }

  iterator begin() const { return iterator(this, first); }
  iterator end() const { return iterator(this, nullptr); }
  reverse_iterator rbegin() const { return reverse_iterator(this, last); }
  reverse_iterator rend() const { return reverse_iterator(this, nullptr); }
  bool empty() const { return first == nullptr; }
  /// Counts the elements: linear time.
  size_t size() const {
    size_t n = 0;
    for (T *node = first; node; node = node->nextNode)
      ++n;
    return n;
  }
  T &front() const { return *first; }
  T &back() const { return *last; }

  /// Inserts `element` before `position` (end: at the back).
  iterator insert(iterator position, T *element) {
    T *next = position.getNodePtr();
    T *prev = next ? next->prevNode : last;
    element->prevNode = prev;
    element->nextNode = next;
    (prev ? prev->nextNode : first) = element;
    (next ? next->prevNode : last) = element;
    T::ListTraits::added(*this, element);
    return iterator(this, element);
  }
  void push_back(T *element) { insert(end(), element); }
  void push_front(T *element) { insert(begin(), element); }

  /// Unlinks `element` without destroying it.
  T *remove(T *element) {
    T *prev = element->prevNode, *next = element->nextNode;
    (prev ? prev->nextNode : first) = next;
    (next ? next->prevNode : last) = prev;
    element->prevNode = element->nextNode = nullptr;
    T::ListTraits::removed(*this, element);
    return element;
  }
  T *remove(iterator it) { return remove(it.getNodePtr()); }
  /// Unlinks and destroys; returns the position after it.
  iterator erase(iterator it) {
    T *next = it->nextNode;
    T::ListTraits::destroy(remove(it.getNodePtr()));
    return iterator(this, next);
  }
  void clear() {
    while (last)
      erase(iterator(this, last));
  }
  void pop_back() { erase(iterator(this, last)); }

  /// Moves [from, to) of `other` before `position`.
  void splice(iterator position, IntrusiveList &other, iterator from, iterator to) {
    while (from != to) {
      T *element = from.getNodePtr();
      ++from;
      insert(position, other.remove(element));
    }
  }
  void splice(iterator position, IntrusiveList &other) {
    splice(position, other, other.begin(), other.end());
  }

  /// The object (block or region) whose list this is.
  void *getOwner() const { return owner; }

private:
  void *owner;
  T *first = nullptr;
  T *last = nullptr;
};

} // namespace norq
