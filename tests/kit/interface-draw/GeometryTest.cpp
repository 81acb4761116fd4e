#include <Message.h>
#include <MessageGeometry.h>
#include <Rect.h>

#include <gtest/gtest.h>

TEST(RectTest, RightAndBottomAreTheLastPixelInside)
{
    BRect r(0, 0, 9, 4);
    EXPECT_EQ(r.Width(), 9);
    EXPECT_EQ(r.Height(), 4);
    EXPECT_EQ(r.IntegerWidth(), 9);
    EXPECT_TRUE(r.Contains(BPoint(9, 4)));
    EXPECT_FALSE(r.Contains(BPoint(9.5f, 4)));
    EXPECT_TRUE(r.Contains(BRect(0, 0, 9, 4)));
    EXPECT_FALSE(r.Contains(BRect(0, 0, 10, 4)));
    EXPECT_EQ(BRect(0, 0, 199.3f, 0).IntegerWidth(), 200);
}

TEST(RectTest, DefaultIsInvalid)
{
    EXPECT_FALSE(BRect().IsValid());
    EXPECT_TRUE(BRect(3, 3, 3, 3).IsValid());
}

TEST(RectTest, IntersectionAndUnion)
{
    BRect a(0, 0, 10, 10);
    BRect b(5, 5, 20, 8);
    EXPECT_EQ(a & b, BRect(5, 5, 10, 8));
    EXPECT_EQ(a | b, BRect(0, 0, 20, 10));
    EXPECT_TRUE(a.Intersects(b));
    EXPECT_TRUE(a.Intersects(BRect(10, 10, 12, 12))) << "touching at the last pixel";
    EXPECT_FALSE(a.Intersects(BRect(11, 0, 12, 12)));
    EXPECT_FALSE((a & BRect(11, 0, 12, 12)).IsValid());
    EXPECT_EQ(a | BRect(), a);
}

TEST(RectTest, OffsetAndInset)
{
    BRect r(10, 20, 30, 40);
    EXPECT_EQ(r.OffsetToCopy(0, 0), BRect(0, 0, 20, 20));
    EXPECT_EQ(r.OffsetByCopy(1, -1), BRect(11, 19, 31, 39));
    EXPECT_EQ(r.InsetByCopy(3, 3), BRect(13, 23, 27, 37));
    EXPECT_EQ(r.InsetByCopy(-1, -2), BRect(9, 18, 31, 42));
    EXPECT_EQ(r.LeftTop(), BPoint(10, 20));
    EXPECT_EQ(r.RightBottom(), BPoint(30, 40));
    r.OffsetTo(BPoint(1, 2));
    EXPECT_EQ(r, BRect(1, 2, 21, 22));
}

TEST(PointTest, ArithmeticAndConstrain)
{
    BPoint p(3, 4);
    EXPECT_EQ(p + BPoint(1, 1), BPoint(4, 5));
    EXPECT_EQ(p - BPoint(3, 4), B_ORIGIN);
    p.ConstrainTo(BRect(0, 0, 2, 10));
    EXPECT_EQ(p, BPoint(2, 4));
}

TEST(MessageGeometryTest, RectsAndPointsAreFloatsInOrder)
{
    BMessage message;
    ASSERT_EQ(AddRect(&message, "frame", BRect(1, 2, 3, 4)), B_OK);
    ASSERT_EQ(AddPoint(&message, "where", BPoint(5, 6)), B_OK);
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(message.FindData("frame", B_RECT_TYPE, &data, &size), B_OK);
    ASSERT_EQ(size, 16);
    const float* values = static_cast<const float*>(data);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[3], 4);
    BRect rect;
    BPoint point;
    EXPECT_EQ(FindRect(&message, "frame", &rect), B_OK);
    EXPECT_EQ(rect, BRect(1, 2, 3, 4));
    EXPECT_EQ(FindPoint(&message, "where", &point), B_OK);
    EXPECT_EQ(point, BPoint(5, 6));
    EXPECT_NE(FindRect(&message, "where", &rect), B_OK);
    EXPECT_NE(FindPoint(&message, "missing", &point), B_OK);
}

TEST(MessageGeometryTest, WrongSizedItemsAreRejected)
{
    BMessage message;
    float two[2] = {1, 2};
    message.AddData("frame", B_RECT_TYPE, two, sizeof(two));
    BRect rect(7, 7, 7, 7);
    EXPECT_EQ(FindRect(&message, "frame", &rect), B_BAD_DATA);
    EXPECT_EQ(rect, BRect(7, 7, 7, 7));
}
