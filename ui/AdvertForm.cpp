/*
 * Builds the exit-time advert window on TExitWindow, which is given the section name "Advert", the
 * setting name "ShowAdvert" and 24. The product symbol sits on the left, and five text lines and
 * two links come from AddLine and AddLink. The lines' texts are filled from the "Advert" language
 * section once every widget exists.
 */
#include "ui/AdvertForm.h"

#include "ui/LangText.h"
#include "ui/LinkLabel.h"
#include "ui/MakerInfo.h"
#include "ui/SkinPictures.h"

#include <QLabel>

namespace {

// Only the WindowText role is changed, on a copy of the label's palette, so the label's other
// colours stay as they were.
void Colour(QLabel* l, QColor c) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}

} // namespace

TAdvertForm::TAdvertForm() : TExitWindow(QStringLiteral("Advert"), u"ShowAdvert", 24) {
    setObjectName(QStringLiteral("AdvertForm"));
    MakerInfo maker = LoadMakerInfo();
    // The program's own mark on the left, beside the lines about it.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ProductImage"));
    picture->setGeometry(34, 90, 60, 60);
    picture->setPixmap(Skin::NotifySymbol(2));
    Line0 = AddLine(QStringLiteral("Line0"), QRect(39, 28, 230, 41), Qt::AlignHCenter, true);
    QFont bold = Line0->font();
    bold.setBold(true);
    Line0->setFont(bold);
    Line1 = AddLine(QStringLiteral("Line1"), QRect(126, 76, 165, 37), Qt::AlignHCenter, true);
    Colour(Line1, QColor(0, 0, 128));
    Line2 = AddLine(QStringLiteral("Line2"), QRect(116, 118, 66, 17), Qt::AlignRight);
    // Label1 shows the maker's product link text and opens the product page.
    Label1 = AddLink(QStringLiteral("Label1"), QRect(188, 118, 52, 13), maker.ProductLinkText,
                     maker.ProductPage, Qt::AlignLeft);
    // adjustSize refits the box to the text, so 52×13 is only a starting size and the width
    // follows the translation.
    Label1->adjustSize();
    Line3 = AddLine(QStringLiteral("Line3"), QRect(114, 134, 177, 19), Qt::AlignHCenter);
    Line4 = AddLine(QStringLiteral("Line4"), QRect(116, 152, 177, 41), Qt::AlignHCenter, true);
    Colour(Line4, QColor(128, 0, 128));
    Line5 = AddLink(QStringLiteral("Line5"), QRect(136, 196, 129, 17), LangText("Advert", "Line5"),
                    maker.PurchasePage);
    Line0->setText(LangText("Advert", "Line0"));
    Line1->setText(LangText("Advert", "Line1"));
    Line2->setText(LangText("Advert", "Line2"));
    Line3->setText(LangText("Advert", "Line3"));
    Line4->setText(LangText("Advert", "Line4"));
}
