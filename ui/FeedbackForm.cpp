/*
 * Builds the feedback window shown at exit on top of TExitWindow: a picture, a bold heading, two
 * wrapped text lines with the last in purple, and two links, one to mail the maker's support
 * address and one to the subscribe page. All the texts come from the "Feedback" section of the
 * language file.
 */
#include "ui/FeedbackForm.h"

#include "ui/LangText.h"
#include "ui/LinkLabel.h"
#include "ui/MakerInfo.h"
#include "ui/SkinPictures.h"

#include <QLabel>

TFeedbackForm::TFeedbackForm() : TExitWindow(QStringLiteral("Feedback"), u"ShowFeedback", 23) {
    setObjectName(QStringLiteral("FeedbackForm"));
    MakerInfo maker = LoadMakerInfo();
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("FeedbackImage"));
    picture->setGeometry(50, 70, 60, 60);
    picture->setPixmap(Skin::NotifySymbol(3));
    Line0 = AddLine(QStringLiteral("Line0"), QRect(38, 36, 225, 17), Qt::AlignHCenter);
    QFont bold = Line0->font();
    bold.setBold(true);
    Line0->setFont(bold);
    Line0->setText(LangText("Feedback", "Line0"));
    Line1 = AddLine(QStringLiteral("Line1"), QRect(145, 56, 145, 69), Qt::AlignHCenter, true);
    Line1->setText(LangText("Feedback", "Line1"));
    Line2 = AddLine(QStringLiteral("Line2"), QRect(136, 126, 161, 41), Qt::AlignHCenter, true);
    QPalette pal = Line2->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 0, 128));
    Line2->setPalette(pal);
    Line2->setText(LangText("Feedback", "Line2"));
    // When SupportMail is empty the target is empty, so a click opens the label's own text.
    Line3 = AddLink(QStringLiteral("Line3"), QRect(13, 182, 274, 17), LangText("Feedback", "Line3"),
                    maker.SupportMailLink());
    Line4 = AddLink(QStringLiteral("Line4"), QRect(13, 208, 274, 17), LangText("Feedback", "Line4"),
                    maker.SubscribePage);
}
