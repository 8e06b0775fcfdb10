/*
 * Builds one flat list of interface texts in which a text's position is its identity. The
 * constructor joins the groups in a fixed order, Text looks up by index, and ApplyBranding
 * overwrites entries from the front. Inserting or removing a text therefore shifts every later
 * index, for callers of Text as well as for branding records.
 */
#include "mosaiq/texts/texttable.h"

#include "mosaiq/texts/demopointsettings.h"
#include "desktop/settings/hostentry.h"
#include "desktop/texts/uistrings.h"

namespace mosaiq {

namespace {

// These two strings are built at run time during static initialisation, so a TTextTable must not
// be constructed by another source file's static initialiser, which could run first.
const QString NoDemo = QLatin1String(TTextTable::NoDemoName);
const QString NoCamera = QStringLiteral("没有摄像头");

// One demonstration point in the table's order: Name, ID, IDV, IP, C1 to C4,
// CP, LAN, LANIP, TYPE, PW.
QStringList DemoPoint(const QString& name, const char* productId, const char* idCheckCode, const QStringList& cameras) {
    // Makes 4 + 4 + 5 = 13 texts, provided cameras holds exactly four; another number would shift
    // everything after it.
    return QStringList{name, QString::fromUtf8(productId), QString::fromUtf8(idCheckCode), DefaultResolverAddress()} +
           cameras +
           QStringList{QStringLiteral("No"), QStringLiteral("No"), DefaultLanAddress(), QStringLiteral("0"),
                       DefaultHostPassword()};
}

QStringList DemoPoints() {
    using namespace demopointsettings;
    // Listed changes only the names, not the number of texts, so the indices are the same either
    // way. An unlisted point keeps its other texts, and branding can enable it by replacing its
    // name.
    const QString name0 = Listed ? QString::fromUtf8(Place0) + QStringLiteral("演示点(R350-2)") : NoDemo;
    const QString name1 = Listed ? QString::fromUtf8(Place1) + QStringLiteral("演示点") : NoDemo;
    const QStringList twoCameras{QStringLiteral("摄像头"), QStringLiteral("摄像头"), NoCamera, NoCamera};
    return DemoPoint(name0, ProductId0, IdCheckCode0,
                     {QStringLiteral("会议室(可控摄像头)"), QStringLiteral("设计室"), NoCamera, NoCamera}) +
           DemoPoint(name1, ProductId1, IdCheckCode1, {QStringLiteral("小区内监控"), NoCamera, NoCamera, NoCamera}) +
           DemoPoint(NoDemo, ProductId0, IdCheckCode0, twoCameras) +
           DemoPoint(NoDemo, ProductId0, IdCheckCode0, twoCameras);
}

} // namespace

TTextTable::TTextTable() {
    FTexts = QStringList{
        QStringLiteral("\"Orvane\"数字远程监控系统---多画面客户端"),
        QStringLiteral("连接"),
        QStringLiteral("设置"),
        QStringLiteral("Copyright (C) Halvorix. All rights reserved."),
        QStringLiteral("请稍候 ..."),
        QStringLiteral("本地"),
        QStringLiteral("监控点列表"),
        QStringLiteral("同时能连接远程视频数"),
        QStringLiteral("分割器"),
        QStringLiteral("单画面"),
        QStringLiteral("2画面"),
        QStringLiteral("3画面"),
        QStringLiteral("4画面"),
        QStringLiteral("录像"),
        QStringLiteral("录像文件限制"),
        QStringLiteral("MB"),
        QStringLiteral("登录信息"),
        QStringLiteral("服务端名称"),
        QStringLiteral("产品ID"),
        QStringLiteral("ID效验码"),
        QStringLiteral("解析服务器IP"),
        QStringLiteral("服务端密码"),
        QStringLiteral("摄像机1"),
        QStringLiteral("摄像机2"),
        QStringLiteral("摄像机3"),
        QStringLiteral("摄像机4"),
        QStringLiteral("服务端需要密码验证"),
        QStringLiteral("局域网内使用（直接使用IP连接）"),
        QStringLiteral("服务端IP "),
        QStringLiteral("服务端型号"),
        QStringLiteral("自动识别"),
        QStringLiteral("添加或更新"),
        QStringLiteral("移除所选择的监控点"),
        QStringLiteral("关闭"),
        QStringLiteral("正在连接远程服务端，请稍候...."),
    };
    // The 35 texts above take indices 0 to 34 and the four points 35 to 86, so the call texts
    // below begin at 87 and the built-in strings at 94.
    FTexts += DemoPoints();
    FTexts += QStringList{
        QStringLiteral("通话"),
        QStringLiteral("取消"),
        QStringLiteral("通话中..."),
        QStringLiteral("服务端拒绝与您通话"),
        QStringLiteral("服务端与您的通话已经中断"),
        QStringLiteral("服务端正忙"),
        QStringLiteral("正在申请通话连接 --- "),
    };
    FTexts += BuiltInUiStrings();
    FTexts += QStringList{QStringLiteral("视频端口(TCP)"), QStringLiteral("控制端口(UDP)")};
    // Catches a group whose length changed without Count, but only in builds with assertions
    // enabled. ApplyBranding depends on this size, because it writes to any index below Count.
    Q_ASSERT(FTexts.size() == Count);
}

QString TTextTable::Text(int index) const {
    // An index outside the table gives a null string instead of failing.
    return index >= 0 && index < FTexts.size() ? FTexts.at(index) : QString();
}

void TTextTable::ApplyBranding(int charset, const QStringList& records) {
    FCharset = charset;
    // A short list leaves the remaining built-in texts in place, and records past Count are
    // ignored. An empty record still replaces its text with an empty one.
    for (int index = 0; index < records.size() && index < Count; ++index)
        FTexts[index] = records.at(index);
}

} // namespace mosaiq
