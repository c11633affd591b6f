#!/usr/bin/python3
"""Checks lab/dhcp_packet.py where the lab's own exchanges with dnsmasq cannot: the layout
at fixed offsets, long options split and joined, option overload, and broken packets."""

import unittest

import dhcp_packet as dp

MAC = bytes.fromhex("020000000001")
XID = 0x1234ABCD


class Layout(unittest.TestCase):
    def test_inform_bytes_sit_where_rfc_2131_puts_them(self):
        data = dp.request(dp.INFORM, XID, MAC, ciaddr="10.213.7.2")
        self.assertEqual(data[0:3], bytes([1, 1, 6]))
        self.assertEqual(data[4:8], bytes.fromhex("1234abcd"))
        self.assertEqual(data[12:16], bytes([10, 213, 7, 2]))
        self.assertEqual(data[28:44], MAC + bytes(10))
        self.assertEqual(data[236:240], bytes([99, 130, 83, 99]))
        self.assertEqual(data[240:], bytes([53, 1, 8, 55, 2, 1, 252, 255]))

    def test_reply_answers_its_request(self):
        to = dp.parse(dp.request(dp.DISCOVER, XID, MAC))
        got = dp.parse(dp.reply(to, dp.OFFER, "10.213.7.1", [(dp.OPT_WPAD, b"http://x/")],
                                yiaddr="10.213.7.9"))
        self.assertEqual((got.op, got.xid, got.chaddr, got.yiaddr, got.message_type),
                         (dp.BOOTREPLY, XID, MAC, bytes([10, 213, 7, 9]), dp.OFFER))
        self.assertEqual(got.options[dp.OPT_SERVER_ID], bytes([10, 213, 7, 1]))
        self.assertEqual(got.options[dp.OPT_WPAD], b"http://x/")


class Options(unittest.TestCase):
    to = dp.parse(dp.request(dp.INFORM, XID, MAC, ciaddr="10.213.7.2"))
    long_url = b"http://pac.lab.test/" + b"a" * 400 + b".pac"

    def test_a_long_value_is_split_and_joined_again(self):
        data = dp.reply(self.to, dp.ACK, "10.213.7.1", [(dp.OPT_WPAD, self.long_url)])
        self.assertEqual(data.count(bytes([dp.OPT_WPAD, 255])), 1)
        self.assertEqual(dp.parse(data).options[dp.OPT_WPAD], self.long_url)

    def test_overloaded_fields_are_read_after_the_options_area(self):
        cases = [  # in_file, in_sname, the overload option's value
            ([(dp.OPT_WPAD, b"http://f/")], [], dp.OVERLOAD_FILE),
            ([], [(dp.OPT_WPAD, b"http://s/")], dp.OVERLOAD_SNAME),
            ([(dp.OPT_WPAD, b"http://f/")], [(dp.OPT_WPAD, b"s.pac")], dp.OVERLOAD_BOTH),
        ]
        for in_file, in_sname, overload in cases:
            with self.subTest(overload=overload):
                got = dp.parse(dp.reply(self.to, dp.ACK, "10.213.7.1",
                                        [(dp.OPT_DOMAIN_NAME, b"lab.test")],
                                        in_file=in_file, in_sname=in_sname))
                want = b"".join(v for _, v in in_file + in_sname)
                self.assertEqual(got.options[dp.OPT_OVERLOAD], bytes([overload]))
                self.assertEqual(got.options[dp.OPT_WPAD], want)
                self.assertEqual(got.options[dp.OPT_DOMAIN_NAME], b"lab.test")

    def test_fields_without_overload_are_not_options(self):
        data = dp.build(dp.BOOTREPLY, XID, dp.options([(dp.OPT_MESSAGE_TYPE, bytes([dp.ACK]))]),
                        file=dp.options([(dp.OPT_WPAD, b"http://f/")]))
        self.assertNotIn(dp.OPT_WPAD, dp.parse(data).options)


class Broken(unittest.TestCase):
    def test_broken_packets_are_refused(self):
        good = dp.request(dp.INFORM, XID, MAC)
        ack = dp.options([(dp.OPT_MESSAGE_TYPE, bytes([dp.ACK]))], end=False)
        cases = {
            "shorter than the fixed part": good[:239],
            "another cookie": good[:236] + b"\x63\x82\x53\x00" + good[240:],
            "an option past the end": dp.build(dp.BOOTREPLY, XID, ack + bytes([252, 30]) + b"x"),
            "a length byte missing": dp.build(dp.BOOTREPLY, XID, ack + bytes([252])),
            "an overloaded file past its end": dp.build(
                dp.BOOTREPLY, XID, ack + dp.options([(dp.OPT_OVERLOAD, b"\x01")]),
                file=bytes(126) + bytes([252, 9])),
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.assertRaises(dp.Malformed, dp.parse, data)

    def test_a_missing_end_marker_is_let_pass(self):
        data = dp.build(dp.BOOTREPLY, XID, dp.options([(dp.OPT_WPAD, b"http://x/")], end=False))
        self.assertEqual(dp.parse(data).options[dp.OPT_WPAD], b"http://x/")


if __name__ == "__main__":
    unittest.main()
