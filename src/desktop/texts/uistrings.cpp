/*
 * Supplies the default interface texts by position, so the order of the list is what callers rely
 * on.
 */
#include "desktop/texts/uistrings.h"

QStringList BuiltInUiStrings() {
    // Equal texts are separate entries: 录像 stands at 1 and at 4. Dropping the second would move 回放
    // from 5 to 4 and shift all that follow.
    return {
        QStringLiteral("网络"),         QStringLiteral("录像"),        QStringLiteral("连接"),
        QStringLiteral("控制"),         QStringLiteral("录像"),        QStringLiteral("回放"),
        QStringLiteral("连接"),         QStringLiteral("断开"),        QStringLiteral("监听"),
        QStringLiteral("分割器"),       QStringLiteral("驱动器"),      QStringLiteral("可用空间"),
        QStringLiteral("开始录像"),     QStringLiteral("停止录像"),    QStringLiteral("更新"),
        QStringLiteral("自动水平扫描"), QStringLiteral("产品ID错误!"), QStringLiteral("产品ID效验码错误!"),
        QStringLiteral("密码错误!"),    QStringLiteral("主机不在线!"), QStringLiteral("移动录像"),
        QStringLiteral("敏感度"),       QStringLiteral("低"),          QStringLiteral("高"),
        QStringLiteral("开"),           QStringLiteral("关"),
    };
}
