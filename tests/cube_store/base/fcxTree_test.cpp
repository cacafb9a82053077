/*
 * Builds trees of numbers and checks their links, walks, insertions and searches. The node from
 * Root() holds the top-level nodes, so adding under null and adding under Root() give the same
 * level. A walk takes the given node, its subtree and its later siblings with theirs, and stops
 * there without climbing to the parent's siblings. Calls that get a node of another tree raise
 * EListError.
 */
#include "cube_store/base/fcxTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TTree = TfcxTree<int>;

// The data of the nodes Traverse walks from ANode.
std::vector<int> Walk(TTree& ATree, TTree::TNode* ANode) {
  std::vector<int> LData;
  ATree.Traverse(ANode, [&](TTree& ASender, TTree::TNode* AVisited) {
    EXPECT_EQ(&ASender, &ATree);
    LData.push_back(AVisited->Data);
  });
  return LData;
}

TTree::TNode* Child(TTree& ATree, TTree::TNode* AParent, int AData) {
  TTree::TNode* const LNode = ATree.AddChild(AParent);
  EXPECT_EQ(LNode->Data, 0);
  EXPECT_EQ(LNode->Tag, 0);
  LNode->Data = AData;
  return LNode;
}

// 1 (10 (100, 101), 11), 2 (20), 3
struct TSample {
  TTree Tree;
  TTree::TNode *N1, *N10, *N100, *N101, *N11, *N2, *N20, *N3;
  // AddChild appends after the last child, so the order of these calls is the order of siblings:
  // N10 precedes N11 because it is added first.
  TSample() {
    N1 = Child(Tree, nullptr, 1);
    N10 = Child(Tree, N1, 10);
    N100 = Child(Tree, N10, 100);
    N101 = Child(Tree, N10, 101);
    N11 = Child(Tree, N1, 11);
    N2 = Child(Tree, Tree.Root(), 2);
    N20 = Child(Tree, N2, 20);
    N3 = Child(Tree, nullptr, 3);
  }
};

TEST(fcxTree, LinksOfAddedChildren) {
  TSample S;
  EXPECT_EQ(S.Tree.First(), S.N1);
  EXPECT_EQ(S.Tree.Root()->LastChild, S.N3);
  EXPECT_EQ(S.N1->FirstChild, S.N10);
  EXPECT_EQ(S.N1->LastChild, S.N11);
  EXPECT_EQ(S.N10->NextSibling, S.N11);
  EXPECT_EQ(S.N11->PrevSibling, S.N10);
  EXPECT_EQ(S.N100->Parent, S.N10);
  EXPECT_EQ(S.N1->Parent, S.Tree.Root());
  EXPECT_EQ(S.N1->PrevSibling, nullptr);
  EXPECT_EQ(S.N3->NextSibling, nullptr);
}

TEST(fcxTree, TraverseWalksTheSubtreeAndTheFollowingSiblings) {
  TSample S;
  struct TCase {
    TTree::TNode* From;
    std::vector<int> Data;
  };
  // Starting at N10 gives 11 too but not 2, which is a sibling of its parent; N101 is a last child
  // without children, so it stands alone.
  const TCase LCases[] = {
      {S.N1, {1, 10, 100, 101, 11, 2, 20, 3}},
      {S.N10, {10, 100, 101, 11}},
      {S.N101, {101}},
      {S.N11, {11}},
      {S.N2, {2, 20, 3}},
      {nullptr, {}},
  };
  for (const TCase& LCase : LCases) EXPECT_EQ(Walk(S.Tree, LCase.From), LCase.Data);
}

TEST(fcxTree, InsertNodeBeforeAndAfter) {
  TSample S;
  TTree::TNode* const LFirst = S.Tree.InsertNode(S.N1, true);
  LFirst->Data = 0;
  TTree::TNode* const LLast = S.Tree.InsertNode(S.N3, false);
  LLast->Data = 4;
  // Both go between 100 and 101, 150 after the first and 160 before the second, so the parent's
  // FirstChild and LastChild stay as they were.
  S.Tree.InsertNode(S.N100, false)->Data = 150;
  S.Tree.InsertNode(S.N101, true)->Data = 160;
  EXPECT_EQ(S.Tree.First(), LFirst);
  EXPECT_EQ(S.Tree.Root()->LastChild, LLast);
  EXPECT_EQ(Walk(S.Tree, S.Tree.First()),
            (std::vector<int>{0, 1, 10, 100, 150, 160, 101, 11, 2, 20, 3, 4}));
  EXPECT_EQ(S.N10->FirstChild, S.N100);
  EXPECT_EQ(S.N10->LastChild, S.N101);
  // The root has no siblings, so there is no place beside it, and null names no place either.
  EXPECT_THROW(S.Tree.InsertNode(S.Tree.Root(), true), rtl::EListError);
  EXPECT_THROW(S.Tree.InsertNode(nullptr, false), rtl::EListError);
}

TEST(fcxTree, FindByDataVisitsChildrenBeforeSiblings) {
  TSample S;
  S.N20->Data = 101;  // a second node with the data of N101, later in pre-order
  EXPECT_EQ(S.Tree.FindByData(101), S.N101);
  EXPECT_EQ(S.Tree.FindByData(3), S.N3);
  EXPECT_EQ(S.Tree.FindByData(99), nullptr);
  S.Tree.Clear();
  EXPECT_EQ(S.Tree.First(), nullptr);
  EXPECT_EQ(S.Tree.FindByData(1), nullptr);
  TTree::TNode* const LNew = Child(S.Tree, nullptr, 5);
  EXPECT_EQ(S.Tree.First(), LNew);
  EXPECT_EQ(S.Tree.FindByData(5), LNew);
}

TEST(fcxTree, NodesOfAnotherTreeAreRefused) {
  TSample A, B;
  EXPECT_THROW(A.Tree.AddChild(B.N10), rtl::EListError);
  EXPECT_THROW(A.Tree.InsertNode(B.N10, true), rtl::EListError);
  EXPECT_THROW(Walk(A.Tree, B.N1), rtl::EListError);
  // The refused calls must leave the other tree's links as they were.
  EXPECT_EQ(Walk(B.Tree, B.N10), (std::vector<int>{10, 100, 101, 11}));
}

TEST(fcxTree, DeepAndWideTreesNeedNoCallStack) {
  TfcxTree<const void*> LTree;
  TfcxTreeNode<const void*>* LNode = nullptr;
  constexpr int LDepth = 200000;
  // LNode starts null, so the first node is top-level and each later one goes under its
  // predecessor, a chain 200000 deep; a recursive walk would risk exhausting the stack there.
  for (int I = 0; I < LDepth; ++I) LNode = LTree.AddChild(LNode);
  for (int I = 0; I < LDepth; ++I) LTree.AddChild(nullptr);
  int LCount = 0;
  LTree.Traverse(LTree.First(), [&](auto&, auto*) { ++LCount; });
  EXPECT_EQ(LCount, 2 * LDepth);
  LNode->Data = &LCount;
  EXPECT_EQ(LTree.FindByData(&LCount), LNode);
}

}  // namespace
