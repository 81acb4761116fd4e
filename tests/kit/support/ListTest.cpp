#include <List.h>

#include <gtest/gtest.h>

TEST(ListTest, AddsRemovesAndFinds)
{
    int a = 1, b = 2, c = 3;
    BList list;
    EXPECT_TRUE(list.IsEmpty());
    list.AddItem(&a);
    list.AddItem(&c);
    EXPECT_TRUE(list.AddItem(&b, 1));
    EXPECT_FALSE(list.AddItem(&b, 9));
    ASSERT_EQ(list.CountItems(), 3);
    EXPECT_EQ(list.ItemAt(1), &b);
    EXPECT_EQ(list.ItemAt(3), nullptr);
    EXPECT_EQ(list.IndexOf(&c), 2);
    EXPECT_EQ(list.RemoveItem(int32(0)), &a);
    EXPECT_TRUE(list.RemoveItem(static_cast<void*>(&c)));
    EXPECT_EQ(list.FirstItem(), &b);
    EXPECT_EQ(list.LastItem(), &b);
    list.MakeEmpty();
    EXPECT_EQ(list.CountItems(), 0);
}

TEST(ListTest, SortsWithQsortStyleComparison)
{
    int values[] = {3, 1, 2};
    BList list;
    for (int& value : values)
        list.AddItem(&value);
    list.SortItems([](const void* a, const void* b) {
        return **static_cast<int* const*>(a) - **static_cast<int* const*>(b);
    });
    EXPECT_EQ(*static_cast<int*>(list.ItemAt(0)), 1);
    EXPECT_EQ(*static_cast<int*>(list.ItemAt(2)), 3);
}
