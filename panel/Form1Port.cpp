// The parallel-port panel: eight bit boxes, the value box, the reset button
// and the refresh that reads the port back on every timer tick.
#include "panel/Form1.h"

#include "desktop-common/TextConventions.h"

#include <QCheckBox>
#include <QLineEdit>

namespace panel {

void Form1::ShowPortValue(int16_t& value)
{
    for (int bit = 0; bit < 8; ++bit)
        LPT[bit]->setChecked((value >> bit) & 1);
}

void Form1::SetPortBit(int16_t mask, bool set)
{
    uint32_t value = 0;
    port_.GetPortVal(PortNumber(), value, 1);
    const auto bits = static_cast<uint32_t>(static_cast<uint16_t>(mask));
    value = set ? (value | bits) : (value & ~bits);
    port_.SetPortVal(PortNumber(), value, 1);
}

void Form1::LPT_Click(int bit)
{
    SetPortBit(static_cast<int16_t>(1 << bit), LPT[bit]->isChecked());
}

// Any text is taken: no leading number writes 0, other values their low
// 8 bits. A number too large to be an integer at all writes nothing, and the
// next refresh shows the port as it stays.
void Form1::TextPortData_Validate()
{
    const std::optional<double> number = ParseLeadingNumber(TextPortData->text().toStdString());
    if (!number)
        return;
    const std::optional<int32_t> value = RoundHalfEven(*number, 32);
    if (!value)
        return;
    port_.SetPortVal(PortNumber(), static_cast<uint32_t>(*value), 1);
}

void Form1::cmdResetLPT_Click()
{
    port_.SetPortVal(PortNumber(), 0, 1);
}

void Form1::RefreshPortDisplay()
{
    uint32_t value = 0;
    port_.GetPortVal(PortNumber(), value, 1);
    auto shown = static_cast<int16_t>(value);
    ShowPortValue(shown);

    // A value being typed stays until the box loses the focus and is written;
    // only then does the box follow the port again.
    const bool beingTyped = TextPortData->window()->focusWidget() == TextPortData && TextPortData->isModified();
    if (beingTyped)
        return;
    const QString text = QString::fromStdString(NumberText(static_cast<double>(value & 255)));
    if (TextPortData->text() != text)
        TextPortData->setText(text);
}

} // namespace panel
