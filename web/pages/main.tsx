import { mount } from "./mount";
import { DashboardPage } from "../screens/frame/DashboardPage";

mount(<DashboardPage />);
