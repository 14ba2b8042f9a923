#pragma once
// A style for password edits that masks with '*', as the forms ask, in
// place of the platform's dot. Set it on the edits with QWidget::setStyle;
// the caller owns it.

#include <QProxyStyle>

class CStarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
