// IntrusiveList: a doubly linked list whose links live inside the elements, as blocks hold
// their operations and regions hold their blocks. Insertion, removal and splicing take
// constant time and never allocate.
//
// The list owns its elements: erasing one destroys it through `Traits::destroy`. `Traits`
// also hears of every element entering or leaving the list (to update parent pointers).
// Elements derive from `IntrusiveListNode<T>`.
//
// The elements of a large list lie far apart in memory, and a walk must load each one to
// find the next: iteration therefore asks for the element after the one it arrives at, so
// that the wait for it overlaps the work on this one.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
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
      if (node)
        prefetch(Reverse ? node->prevNode : node->nextNode);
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

  iterator begin() const {
    if (first)
      prefetch(first->nextNode);
    return iterator(this, first);
  }
  iterator end() const { return iterator(this, nullptr); }
  reverse_iterator rbegin() const { return reverse_iterator(this, last); }
  reverse_iterator rend() const { return reverse_iterator(this, nullptr); }
  bool empty() const { return first == nullptr; }
  /// Kept up to date by insertion and removal: counting by walking would touch every element
  /// of a large block, which is what a writer or a printer asks first.
  size_t size() const { return count; }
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
    ++count;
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
    --count;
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
    while (last) {
      prefetch(last->prevNode);
      erase(iterator(this, last));
    }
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
  /// A hint only: it never faults. It covers the first three cache lines, which hold an
  /// operation's header, results and first operands; the addresses are computed as integers,
  /// as they may lie past a small element's end.
  static void prefetch(const T *element) {
    if (!element)
      return;
    auto address = reinterpret_cast<uintptr_t>(element);
    for (uintptr_t offset : {0, 64, 128})
      __builtin_prefetch(reinterpret_cast<const void *>(address + offset));
  }

  void *owner;
  T *first = nullptr;
  T *last = nullptr;
  size_t count = 0;
};

} // namespace norq
