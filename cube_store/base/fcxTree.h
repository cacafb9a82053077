// A tree of data values. The tree owns its nodes (a pool freed by Clear or with the tree); node
// links are plain pointers into it. The root holds no data; its children are the top nodes.
// Walks are iterative, so deep or wide trees cost no call stack.
#pragma once

#include <deque>
#include <functional>

#include "platform/base/rtlExceptions.h"

template <class TData>
class TfcxTree;

template <class TData>
struct TfcxTreeNode {
  TfcxTreeNode* Parent = nullptr;
  TfcxTreeNode* FirstChild = nullptr;
  TfcxTreeNode* LastChild = nullptr;
  TfcxTreeNode* NextSibling = nullptr;
  TfcxTreeNode* PrevSibling = nullptr;
  TData Data{};
  int Tag = 0;

 private:
  friend class TfcxTree<TData>;
  const TfcxTree<TData>* Owner = nullptr;  // lets the tree refuse nodes of other trees at once
};

// Called by Traverse for every node walked; the caller's own data travels in the closure.
template <class TData>
using TfcxNodeHandler = std::function<void(TfcxTree<TData>& ASender, TfcxTreeNode<TData>* ANode)>;

template <class TData>
class TfcxTree {
 public:
  using TNode = TfcxTreeNode<TData>;

  TfcxTree() { FRoot.Owner = this; }
  TfcxTree(const TfcxTree&) = delete;
  TfcxTree& operator=(const TfcxTree&) = delete;

  TNode* Root() { return &FRoot; }
  // The root's first child, or nil in an empty tree.
  TNode* First() const { return FRoot.FirstChild; }

  // Frees every node below the root.
  void Clear() {
    FNodes.clear();
    FRoot = TNode{};
    FRoot.Owner = this;
  }

  // A new last child of AParent (nil: the root) with default Data and Tag 0. Raises
  // rtl::EListError when AParent is not a node of this tree.
  TNode* AddChild(TNode* AParent) {
    TNode* const LParent = AParent == nullptr ? &FRoot : AParent;
    RequireOwnNode(LParent);
    TNode& LNode = NewNode();
    LNode.Parent = LParent;
    LNode.PrevSibling = LParent->LastChild;
    if (LParent->LastChild != nullptr)
      LParent->LastChild->NextSibling = &LNode;
    else
      LParent->FirstChild = &LNode;
    LParent->LastChild = &LNode;
    return &LNode;
  }

  // A new sibling right before (ABefore) or after ANode. Raises rtl::EListError when ANode is
  // nil, the root or not a node of this tree.
  TNode* InsertNode(TNode* ANode, bool ABefore) {
    if (ANode == nullptr || ANode == &FRoot)
      throw rtl::EListError("A sibling needs a node below the root");
    RequireOwnNode(ANode);
    TNode& LNode = NewNode();
    TNode* const LParent = ANode->Parent;
    LNode.Parent = LParent;
    if (ABefore) {
      LNode.PrevSibling = ANode->PrevSibling;
      LNode.NextSibling = ANode;
      if (ANode->PrevSibling != nullptr)
        ANode->PrevSibling->NextSibling = &LNode;
      else
        LParent->FirstChild = &LNode;
      ANode->PrevSibling = &LNode;
    } else {
      LNode.NextSibling = ANode->NextSibling;
      LNode.PrevSibling = ANode;
      if (ANode->NextSibling != nullptr)
        ANode->NextSibling->PrevSibling = &LNode;
      else
        LParent->LastChild = &LNode;
      ANode->NextSibling = &LNode;
    }
    return &LNode;
  }

  // The first node in pre-order (children before next siblings) whose Data equals AData, or nil.
  TNode* FindByData(const TData& AData) const {
    for (TNode* LNode = FRoot.FirstChild; LNode != nullptr; LNode = Next(LNode, &FRoot))
      if (LNode->Data == AData) return LNode;
    return nullptr;
  }

  // Calls AHandler in pre-order for ANode, its subtree, then its next siblings with theirs; the
  // walk ends where it would climb above ANode's level. Nothing for nil. AHandler may change
  // node data but not the shape of the tree. Raises rtl::EListError for a node of another tree.
  void Traverse(TNode* ANode, const TfcxNodeHandler<TData>& AHandler) {
    if (ANode == nullptr) return;
    RequireOwnNode(ANode);
    const TNode* const LStop = ANode->Parent;
    for (TNode* LNode = ANode; LNode != nullptr; LNode = Next(LNode, LStop)) AHandler(*this, LNode);
  }

 private:
  // The node after ANode in pre-order, not climbing up to AStop.
  static TNode* Next(const TNode* ANode, const TNode* AStop) {
    if (ANode->FirstChild != nullptr) return ANode->FirstChild;
    while (ANode != nullptr && ANode != AStop) {
      if (ANode->NextSibling != nullptr) return ANode->NextSibling;
      ANode = ANode->Parent;
    }
    return nullptr;
  }

  void RequireOwnNode(const TNode* ANode) const {
    if (ANode->Owner != this) throw rtl::EListError("The node belongs to another tree");
  }
  TNode& NewNode() {
    TNode& LNode = FNodes.emplace_back();
    LNode.Owner = this;
    return LNode;
  }

  TNode FRoot;
  std::deque<TNode> FNodes;
};
