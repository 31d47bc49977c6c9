import { mount } from "../../screens/mount";
import { PlaceholderPage } from "../../screens/PlaceholderPage";

mount(<PlaceholderPage title="Dashboard" />);
